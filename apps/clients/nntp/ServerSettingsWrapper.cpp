// The state wrapper's settings objects.
#include "ServerSettingsWrapper.h"

#include "ServerSettings.h"

sSettings* ServerSettingsWrapper::getNewSettings() const {
    return new ServerSettings();
}
