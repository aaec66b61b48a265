#pragma once
// Selected chat messages as plain text, a Word document, a PDF file or a text file.
// Building and writing block (a long PDF takes a while): call them off the UI thread.

#include "app/data/entity/chat_message.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <stdexcept>

namespace app {

enum class ExportOption { word, pdf, txt };

// "docx", "pdf", "txt".
QString exportExtension(ExportOption option);

// A failed export; `what()` is the reason in the user's words (UTF-8).
class ExportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ChatExporter {
public:
    // Each message's plain text followed by two line breaks, in the given order.
    static QString plainText(const QList<ChatMessage> &messages);

    // UTF-8 without a byte-order mark.
    static QByteArray txtBytes(const QList<ChatMessage> &messages);
    // Per message a paragraph with its text and an empty one.
    static QByteArray docxBytes(const QList<ChatMessage> &messages);
    // A titled flow over as many pages as it needs. Throws ExportError.
    static QByteArray pdfBytes(const QList<ChatMessage> &messages);
    static QByteArray bytes(const QList<ChatMessage> &messages, ExportOption option);

    // The family the PDF is set in: one that covers Chinese.
    static QString pdfFontFamily();

    // Writes `data` as "chat_<ms>.<ext>" in `folder`; a name already taken gets
    // "_1", "_2", ... so no earlier export is replaced. The path written, or ExportError.
    static QString writeUnique(const QString &folder, qint64 epochMs, ExportOption option, const QByteArray &data);

    // Builds and writes in one go (the worker's job).
    static QString exportTo(const QString &folder, qint64 epochMs, ExportOption option,
                            const QList<ChatMessage> &messages);
};

}  // namespace app
