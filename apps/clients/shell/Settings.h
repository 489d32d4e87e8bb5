// The common part of a client program's settings: its server configurations, in file order,
// the "LogFile" and "LogLevel" lines, and whether the file was readable by others. Each
// program derives its grammar for the other lines.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ClientConfiguration.h"
#include "Logger.h"
#include "SupportDefs.h"
#include "sSettings.h"

// Common keys, compared without regard to case: "LogFile PATH" (the last one wins) and
// "LogLevel LEVEL" (one active level more each); either without a value is ignored without a
// parse error. Every other line, and every line while the program's grammar says it is inside
// a block of its own, goes to decodeProgramLine.
//
// The object is read once by the settings wrapper's thread and not changed afterwards, so any
// thread holding a use may call the getters; what they return belongs to the object.
class Settings : public sSettings, public Logger::LogSettings {
public:
    Settings();
    ~Settings() override;

    // The configuration count kept to 16 bits, as the clients are numbered.
    uint16 GetConfigurationCount() const;
    // NULL past the end.
    const ClientConfiguration* GetConfiguration(uint16 index) const;
    const char* GetActiveLogLevel(uint32 index) const override;
    const char* GetLogFile() const override;
    // Whether the file, when it was last read, could be read by its group or by others.
    bool isReadableByOthers() const;

    // Empties everything, then the program's own state (cleanUpProgram).
    void cleanUp() override;
    bool decodeSettingsLine(const char** tokens) override;
    // Runs checkSettings and accepts the settings as read.
    bool validateSettings() override;
    // Notes the file's mode, then reads it.
    bool readSettings(const char* path) override;

protected:
    // The program's grammar for a line the common keys do not take; false rejects it.
    virtual bool decodeProgramLine(const char** tokens) = 0;
    // True while every line belongs to the program's grammar (inside a block of its own).
    virtual bool isInProgramBlock() const;
    virtual void cleanUpProgram();
    // The program's look at what was read; changes nothing.
    virtual void checkSettings();
    // Appends a configuration made by the grammar (file order is client order).
    void addConfiguration(std::unique_ptr<ClientConfiguration> configuration);
    // The configuration at index for the grammar to change, NULL past the end.
    ClientConfiguration* configurationAt(size_t index);
    size_t configurationCount() const;

private:
    std::vector<std::unique_ptr<ClientConfiguration>> configurations;
    std::vector<std::string> activeLogLevels;
    std::optional<std::string> logFile;
    bool readableByOthers = false;
};
