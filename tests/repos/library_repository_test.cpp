#include "tests/repos/repos_tests.h"
QObject *makeLibraryRepositoryTest() { return new QObject; }
