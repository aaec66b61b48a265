#pragma once
#include <QString>

#include <memory>

namespace app {

// The system clipboard, text only; failures are thrown.
class ClipboardBackend {
public:
    virtual ~ClipboardBackend() = default;
    virtual void setText(const QString &text) = 0;
    virtual QString text() = 0;

    static std::shared_ptr<ClipboardBackend> current();
    // Null restores the system clipboard.
    static void setCurrent(std::shared_ptr<ClipboardBackend> backend);
};

class SystemClipboard : public ClipboardBackend {
public:
    void setText(const QString &text) override;
    QString text() override;
};

}  // namespace app
