// The tests' HTTPS server on 127.0.0.1, for benchmarks that talk to a server of their own (the
// bank download); see tests/support/http_test_server.h.
#pragma once

#include "../../tests/support/http_test_server.h"
