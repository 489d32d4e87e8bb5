// The menu bar of the look.
#include "fBeMenuBar.h"

namespace {

[[maybe_unused]] fClassInfo* const GlobalfBeMenuBar = makePrototype<fBeMenuBar>();

} // namespace

fBeMenuBar::fBeMenuBar() = default;

fBeMenuBar::~fBeMenuBar() = default;
