#pragma once

// The account area of the fake service: SMS sign-in, tokens that expire on command,
// the user record, device registration, client version, suggestions and payments.
//
// Any 11-digit phone signs in with kSmsCode, each number to an account of its own: kPhone
// to the sample account kUserId, whose data the other sample areas hold, any other to an
// account whose id is the number itself, so ids stay apart and last across restarts. Access tokens carry the expiry given by
// setTokenLifetime (default two hours) and stay valid on the fake until
// expireAccessTokens. Authenticated account routes answer an invalid or expired bearer
// token with HTTP 200 and the body code 401, as the real service does. The executable
// offers the same command as POST /fake/account/expire-tokens.

#include "fake_service.h"

#include <optional>

namespace fakeservice::samples::account {

inline constexpr const char *kSmsCode = "246810";
inline constexpr const char *kPhone = "13812345678";
inline constexpr qint64 kUserId = 1001;

void registerAccountSamples(FakeService &fake);

// Every access token issued so far is refused from now on.
void expireAccessTokens(FakeService &fake);
// Every refresh token issued so far is refused from now on.
void revokeRefreshTokens(FakeService &fake);
// The lifetime announced (as "expiresTime") for tokens issued from now on.
void setTokenLifetime(FakeService &fake, qint64 milliseconds);
// Account cancellation is refused with the body code 500 and `message` from now on;
// an empty message accepts it again.
void refuseCancellation(FakeService &fake, const QString &message);
// The account a phone number signs in to; 0 for a string that is no phone number.
qint64 userIdFor(const QString &phone);
// The account whose token the request carries, if the fake still accepts it.
std::optional<qint64> signedInUser(FakeService &fake, const Request &request);
// Whether the request carries a bearer token that the fake still accepts.
bool isAuthorized(FakeService &fake, const Request &request);
// Keeps the tokens the fake accepts in `path`, read now and rewritten on every change,
// so a sign-in outlives a restart of the executable. False when the file cannot be read.
bool keepTokensIn(FakeService &fake, const QString &path);

}  // namespace fakeservice::samples::account
