#include "tests/repos/repos_tests.h"
QObject *makeAvatarRepositoryTest() { return new QObject; }
