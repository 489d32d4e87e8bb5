// The smtp program's entry in the client shell's table.
#pragma once

#include "ClientProgram.h"

const ClientProgram& smtpProgram();
