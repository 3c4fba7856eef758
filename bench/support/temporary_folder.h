// The tests' temporary folder, which the tests' HTTPS server keeps its certificate in; see
// tests/support/temporary_folder.h.
#pragma once

#include "../../tests/support/temporary_folder.h"
