#pragma once
// AppModule: the three singletons that are built by hand rather than from a class's
// own constructor arguments.

#include "app/core/services/download/plain_http.h"

#include <memory>

namespace app {

class AuthCubit;

// Reading aloud lives in the audio services; this type only holds the locator slot.
class SpeechService {};


class AppModule {
public:
    static std::shared_ptr<DownloadHttpClient> downloadClient();
    static std::shared_ptr<AuthCubit> authCubit();
    static std::shared_ptr<SpeechService> speechService();
};

}  // namespace app
