// The panel tests run inside the same live application object as the toolkit tests.
#include "tests/toolkit/wx_test_environment.cpp"
