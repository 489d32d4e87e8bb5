// The base of the message filters.
#include "fMessageFilter.h"

fMessageFilter::~fMessageFilter() = default;
