// pop3d's application shell.
#include "Main.h"

#include "Listener.h"
#include "Logger.h"
#include "Settings.h"

// Starts pop3d's parts once the application runs; settings come first because the logger needs
// their log file name.
Main::Main() : sServerApplication("application/x-vnd.Tarvenix-pop3d") {}

void Main::ReadyToRun() {
    Settings* settings = new Settings();
    Logger* logger = new Logger(settings->getLogFile());
    serve(settings, logger, new Listener(settings, logger));
}
