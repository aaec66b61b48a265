#pragma once
#include <QObject>
#include <QString>

namespace app {

// The text of an input field, held outside the field so that its owner reads it
// and the field follows it.
class TextController : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    const QString &text() const { return m_text; }
    void setText(const QString &text)
    {
        if (text == m_text)
            return;
        m_text = text;
        Q_EMIT textChanged(m_text);
    }
    void clear() { setText(QString()); }

Q_SIGNALS:
    void textChanged(const QString &text);

private:
    QString m_text;
};

}  // namespace app
