// The menu field of the look.
#include "fBeMenuField.h"

namespace {

[[maybe_unused]] fClassInfo* const GlobalfBeMenuField = makePrototype<fBeMenuField>();

} // namespace

fBeMenuField::fBeMenuField() = default;

fBeMenuField::~fBeMenuField() = default;
