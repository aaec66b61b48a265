#pragma once
// AppModule: the three singletons that are built by hand rather than from a class's
// own constructor arguments.

#include <chrono>
#include <memory>

namespace app {

class AuthCubit;

// Reading aloud lives in the audio services; this type only holds the locator slot.
class SpeechService {};

// The settings of the client that fetches documents from outside the service: no base
// URL, no interceptors, and a short leash so a dead host fails quickly.
struct DownloadHttpClient {
    std::chrono::milliseconds connectTimeout{10000};
    std::chrono::milliseconds receiveTimeout{10000};
};

class AppModule {
public:
    static std::shared_ptr<DownloadHttpClient> downloadClient();
    static std::shared_ptr<AuthCubit> authCubit();
    static std::shared_ptr<SpeechService> speechService();
};

}  // namespace app
