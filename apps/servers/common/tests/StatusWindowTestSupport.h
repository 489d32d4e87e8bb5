// What the status window tests of both servers share: a server's logger forwarding to its
// window in the test's application, events posted through the logger's posters, a wait until
// the window has applied them, and the window's state read back from its widgets and pixels.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BWindow.h"
#include "ScratchFolder.h"
#include "TestApplication.h"
#include "TestFiles.h"
#include "WindowSupport.h"
#include "fGauge.h"
#include "fGroup.h"
#include "fString.h"
#include "fVornLED.h"
#include "sStatusWindow.h"

namespace status_window_testing {

// The fill of a dark lamp.
constexpr rgb_color kDarkLamp = {208, 208, 208, 255};
// The gauge's empty track.
constexpr rgb_color kGaugeTrack = {192, 192, 192, 255};
// IDs above this one mark a pass through the logger; no case uses them.
constexpr uint64 kMarkerBase = 1000000;

// What the window shows; the gauge fields only for pop3d.
struct Shown {
    std::string done, pending, mails;
    // I, A, D and the transfer lamp: by activation count, and by the centre pixel.
    std::vector<bool> lamps;
    std::vector<bool> lampPixels;
    std::optional<int32> gaugeValue, gaugeTotal;
    // The track's last column painted by the bar.
    std::optional<bool> gaugeFull;

    std::string describe() const {
        std::ostringstream out;
        out << "Done " << done << " Pending " << pending << " Mails " << mails << " lamps";
        for (size_t lamp = 0; lamp < lamps.size(); lamp++)
            out << " " << lamps[lamp] << "/" << lampPixels[lamp];
        if (gaugeValue)
            out << " gauge " << *gaugeValue << " of " << *gaugeTotal << " full " << *gaugeFull;
        return out.str();
    }
};

inline rgb_color centrePixel(BWindow* platformWindow, const fObject* object) {
    const fPoint position = object->getPosition();
    const fPoint size = object->getSize();
    return platformWindow->pixelAt(static_cast<int32>(position.x + size.x / 2),
                                   static_cast<int32>(position.y + size.y / 2));
}

// The widgets' state, read under the window's lock, and their pixels.
inline Shown readShown(sStatusWindow* window, const fGauge* gauge) {
    Shown shown;
    BWindow* platformWindow = window->getWindow();
    platformWindow->Lock();
    shown.done = window->getCounter(sStatusWindow::DoneCounter)->getText();
    shown.pending = window->getCounter(sStatusWindow::PendingCounter)->getText();
    shown.mails = window->getCounter(sStatusWindow::MailsCounter)->getText();
    for (int lamp = 0; lamp < sStatusWindow::kLamps; lamp++) {
        const fVornLED* led = window->getLamp(static_cast<sStatusWindow::Lamp>(lamp));
        shown.lamps.push_back(led->getActivationCount() > 0);
        shown.lampPixels.push_back(!(centrePixel(platformWindow, led) == kDarkLamp));
    }
    fPoint gaugePosition, gaugeSize;
    if (gauge != nullptr) {
        shown.gaugeValue = gauge->getValue();
        shown.gaugeTotal = gauge->getTotalValue();
        gaugePosition = gauge->getPosition();
        gaugeSize = gauge->getSize();
    }
    platformWindow->Unlock();
    if (gauge != nullptr) {
        // The frame less the border, less the outline: the track's last column.
        const int32 x = static_cast<int32>(gaugePosition.x + gaugeSize.x - 3);
        const int32 y = static_cast<int32>(gaugePosition.y + gaugeSize.y / 2);
        shown.gaugeFull = !(platformWindow->pixelAt(x, y) == kGaugeTrack);
    }
    return shown;
}

// What the window was built of, read under its lock: for each column of its horizontal group,
// "<caption>:<class of the widget>:<horizontal alignment>", then its title (empty for none),
// and whether every group has weights 0.
struct Built {
    std::vector<std::string> columns;
    std::string title;
    bool weightsZero = true;
    fPoint position;
};

inline Built readBuilt(sStatusWindow* window) {
    Built built;
    BWindow* platformWindow = window->getWindow();
    platformWindow->Lock();
    const auto* row = dynamic_cast<const fGroup*>(window->getObject());
    if (row != nullptr) {
        built.weightsZero = row->getHorizontalWeight() == 0 && row->getVerticalWeight() == 0;
        for (unsigned long index = 0; index < row->getObjectCount(); index++) {
            const auto* column = dynamic_cast<const fGroup*>(row->getObject(index));
            if (column == nullptr || column->getObjectCount() != 2) {
                built.columns.push_back("not a column of two");
                continue;
            }
            built.weightsZero = built.weightsZero && column->getHorizontalWeight() == 0 &&
                                column->getVerticalWeight() == 0;
            const auto* caption = dynamic_cast<const fString*>(column->getObject(0));
            const fObject* widget = column->getObject(1);
            built.columns.push_back(
                std::string(caption != nullptr ? caption->getText() : "no caption") + ":" +
                (dynamic_cast<const fVornLED*>(widget) != nullptr  ? "lamp"
                 : dynamic_cast<const fString*>(widget) != nullptr ? "string"
                 : dynamic_cast<const fGauge*>(widget) != nullptr  ? "gauge"
                                                                   : "other") +
                ":" + std::to_string(caption != nullptr ? caption->getHorizontalAlignment() : -1));
        }
    }
    built.title = window->getWindowTitle() != nullptr ? window->getWindowTitle() : "";
    built.position = window->getPosition();
    platformWindow->Unlock();
    return built;
}

// The log's lines without their dates, "[<ID>] <text>", leaving out the markers.
inline std::vector<std::string> logLines(const std::string& path) {
    std::vector<std::string> lines;
    std::istringstream log(testing_support::readFile(path));
    const std::regex dated(
        R"(^\[[A-Z][a-z]{2} [A-Z][a-z]{2} \d\d \d\d:\d\d:\d\d \d{4}\] (\[(\d+)\] .*)$)");
    std::string line;
    while (std::getline(log, line)) {
        std::smatch match;
        if (!std::regex_match(line, match, dated))
            lines.push_back("undated: " + line);
        else if (std::stoull(match[2].str()) <= kMarkerBase)
            lines.push_back(match[1].str());
    }
    return lines;
}

// A logger of the server forwarding to a window of its own, in the test application.
template <class LoggerType, class WindowType> class LoggedWindow {
public:
    explicit LoggedWindow(const std::string& logPath)
        : logPath(logPath), window(new WindowType),
          logger(new LoggerType(logPath.c_str(), window)) {}
    ~LoggedWindow() {
        logger->Lock();
        logger->Quit();
        if (window != nullptr)
            gui_testing::closeWindow(window);
    }

    // Waits until the window has applied every event posted before: a marker event (the end
    // of an unknown connection) goes through the logger, whose line is flushed after the
    // event was posted on, then the window's own queue is drained.
    void settle() {
        const uint64 marker = kMarkerBase + ++markers;
        logger->connectionEnd(marker);
        const std::string line = "[" + std::to_string(marker) + "] End.";
        ASSERT_TRUE(testing_support::waitUntil(
            [&] { return testing_support::readFile(logPath).find(line) != std::string::npos; }));
        if (window != nullptr)
            gui_testing::syncWindow(window);
    }

    const std::string logPath;
    WindowType* window; // the platform's; null once the test closed it
    LoggerType* logger;

private:
    uint64 markers = 0;
};

// Counters, lamps I, A, D and the transfer lamp as four characters ('.' dark), and for pop3d
// the gauge's value and total (its bar full when the value reaches the total, or for 0).
inline Shown shown(const char* done, const char* pending, const char* mails,
                   const std::string& lamps, std::optional<int32> value = std::nullopt,
                   std::optional<int32> total = std::nullopt) {
    Shown state{done, pending, mails, {}, {}, value, total, std::nullopt};
    if (total)
        state.gaugeFull = *total == 0 || *value >= *total;
    for (char lamp : lamps)
        state.lamps.push_back(lamp != '.');
    state.lampPixels = state.lamps;
    return state;
}

// A new window of the server shows these columns (readBuilt's form), every group at weights 0,
// under the default title, moved by (50, 60) from where a window opens.
template <class LoggerType, class WindowType>
void expectBuilt(const testing_support::ScratchFolder& folder,
                 const std::vector<std::string>& columns) {
    LoggedWindow<LoggerType, WindowType> logged(folder.path("built.log"));
    logged.settle();
    const Built built = readBuilt(logged.window);
    EXPECT_EQ(built.columns, columns);
    EXPECT_TRUE(built.weightsZero);
    EXPECT_EQ(built.title, "");
    EXPECT_EQ(built.position.x, 50);
    EXPECT_EQ(built.position.y, 60);
}

// A sequence of events and what the window shows after it.
template <class LoggerType> struct Stage {
    std::function<void(LoggerType&)> events;
    Shown expected;
};

template <class LoggerType> struct Case {
    const char* name;
    std::vector<Stage<LoggerType>> stages;
    std::vector<std::string> lines; // the log without dates; not checked when empty
};

// Each case on a window and log of its own; gaugeOf gives the window's gauge, or null.
template <class LoggerType, class WindowType, class GaugeOf>
void runCases(const std::vector<Case<LoggerType>>& cases,
              const testing_support::ScratchFolder& folder, GaugeOf gaugeOf) {
    for (const Case<LoggerType>& each : cases) {
        SCOPED_TRACE(each.name);
        const std::string path = folder.path(std::string(each.name) + ".log");
        LoggedWindow<LoggerType, WindowType> logged(path);
        for (size_t stage = 0; stage < each.stages.size(); stage++) {
            SCOPED_TRACE("stage " + std::to_string(stage));
            each.stages[stage].events(*logged.logger);
            logged.settle();
            const Shown state = readShown(logged.window, gaugeOf(logged.window));
            EXPECT_EQ(state.describe(), each.stages[stage].expected.describe());
        }
        if (!each.lines.empty()) {
            EXPECT_EQ(logLines(path), each.lines);
        }
    }
}

} // namespace status_window_testing
