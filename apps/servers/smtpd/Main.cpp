// smtpd's application shell.
#include "Main.h"

#include "Listener.h"
#include "Logger.h"
#include "Resolver.h"
#include "Settings.h"

Main::Main() : sServerApplication("application/x-vnd.Tarvenix-smtpd") {}

Main::~Main() {
    // Must stay in this body: the resolver member is destroyed right after it.
    endServing();
}

void Main::ReadyToRun() {
    Settings* settings = new Settings();
    Logger* logger = new Logger(settings->getLogFile());
    // The resolver must exist before the listener, whose constructor already starts taking
    // connections.
    resolver = std::make_unique<Resolver>();
    serve(settings, logger, new Listener(settings, logger, resolver.get()));
}
