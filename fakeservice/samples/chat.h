#pragma once
#include "fake_service.h"

namespace fakeservice::samples::chat {

// The demo avatar's answer: thinking, a tool call and its output, text in fragments, completion.
Response answer(const Request &req);

}  // namespace fakeservice::samples::chat
