# Run by vorn_stage_add_on: copies the add-on SOURCE into FOLDER, making the folder when it is
# missing. The folder, its parent and the copy are writable by their owner only, or the
# application would refuse to load from them.
set(mode OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
file(MAKE_DIRECTORY "${FOLDER}")
get_filename_component(parent "${FOLDER}" DIRECTORY)
file(CHMOD "${parent}" "${FOLDER}" PERMISSIONS ${mode})
file(COPY "${SOURCE}" DESTINATION "${FOLDER}" FILE_PERMISSIONS ${mode})
