# Run after each build of the look add-on: its file, its "Vorn" folder and the "add-ons" folder
# above are made writable by their owner only, whatever the umask, so the loader accepts them.
get_filename_component(folder "${FILE}" DIRECTORY)
get_filename_component(parent "${folder}" DIRECTORY)
file(CHMOD "${parent}" "${folder}" "${FILE}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
  GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
