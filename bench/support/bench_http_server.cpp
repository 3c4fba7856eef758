// The tests' HTTPS server and its temporary folder, built into the benchmarks' support library
// (the headers beside this file lead to the tests' own).
#include "../../tests/support/http_test_server.cpp"
#include "../../tests/support/temporary_folder.cpp"
