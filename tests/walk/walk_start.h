#pragma once
// How a walk starts: as a returning user (signed in, past the consent), or as on a first
// run (no user, the consent not yet answered), where the walk meets the consent, signs in
// by typing a number and a code, and may sign out again.
#include "fakeservice/fake_service.h"

#include <QString>

#include <cstdint>
#include <functional>

class QWidget;

namespace walk {

// A drawn walk starts from a first run on every third seed (3, 6, ...).
bool firstRunBySeed(std::uint32_t seed);

// Starts `service` with every sample set and the app's registrations over it, its data in
// `dataDir`: signed in and past the consent, or, on a first run, neither. `quit` stands for
// the end of the program a refused consent asks for. False when something did not start.
bool startProgram(fakeservice::FakeService &service, const QString &dataDir, bool firstRun, std::function<void()> quit);

// What a user types into the sign-in field holding the keyboard: the sample account's number
// into a phone field not holding it yet, the code into the code boxes; nothing elsewhere.
QString signInText(const QWidget *focus);
// Where Return moves the sign-in on: a phone field holding the whole number sends the code,
// the agreement card's "同意" agrees and signs in.
bool returnSignsOn(const QWidget *focus);
// A phone field holding other text, which the number typed next would only lengthen.
bool holdsOtherText(const QWidget *focus);

// A control the walk never clicks, by its label. Deleting the account is no place to reach
// and would end every later step's reach; signing out ends it too, except on a first run,
// where the walk can sign in again.
bool keepsOff(const QString &label);
void letSignOut(bool allowed);

}  // namespace walk
