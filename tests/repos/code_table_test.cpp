#include "tests/repos/repos_tests.h"
QObject *makeCodeTableTest() { return new QObject; }
