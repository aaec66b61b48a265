#pragma once
#include <QList>
#include <QString>

#include <optional>
#include <type_traits>

namespace app {

// Markdown answers as plain text, for copying and exporting.
class MdUtil {
public:
    // The text of the rendered document: tags removed, character references
    // decoded ("a < b", not "a &lt; b"), trimmed.
    static QString toPlainText(const QString &markdown);

    // A chat message: the plain text of each text part, a blank line between
    // them; the whole content when it has no parts. Reads `content` and
    // `contentItems` (each with `type` and `text`).
    template <typename Message>
    static QString toPlainTextFromMessage(const Message &message)
    {
        const auto &items = message.contentItems;
        if constexpr (isOptional<std::decay_t<decltype(items)>>::value) {
            if (!items)
                return toPlainText(message.content);
            return fromItems(message.content, *items);
        } else {
            return fromItems(message.content, items);
        }
    }

    // The text parts (absent texts skipped) joined as above.
    static QString joinTextParts(const QList<QString> &texts);

    // The HTML that the plain text is taken from (the CommonMark rendering).
    static QString toHtml(const QString &markdown);

private:
    template <typename T>
    struct isOptional : std::false_type {};
    template <typename T>
    struct isOptional<std::optional<T>> : std::true_type {};

    template <typename Items>
    static QString fromItems(const QString &content, const Items &items)
    {
        if (items.isEmpty())
            return toPlainText(content);
        QList<QString> texts;
        for (const auto &item : items) {
            using Type = std::decay_t<decltype(item.type)>;
            if (item.type != Type::text)
                continue;
            if constexpr (isOptional<std::decay_t<decltype(item.text)>>::value) {
                if (item.text)
                    texts.append(*item.text);
            } else {
                texts.append(item.text);
            }
        }
        return joinTextParts(texts);
    }
};

}  // namespace app
