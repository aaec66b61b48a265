#pragma once
// The walk's lines to the driver (see window_walk.h) and its pictures of broken checks.
#include <QImage>
#include <QSet>
#include <QString>

namespace walk {

class Report {
public:
    Report(QString outDir, QString until) : m_outDir(std::move(outDir)), m_until(std::move(until)) {}

    int step = 0;  // the step the checks judge

    void print(const QString &line) const;
    // Each signature once per walk.
    void broke(const QString &signature, const QString &message);
    bool reported(const QString &signature) const { return m_reported.contains(signature); }
    // A replay stops once its signature broke.
    bool stopNow() const { return !m_until.isEmpty() && m_reported.contains(m_until); }
    void keepPicture(const QString &name, const QImage &picture) const;

private:
    QString m_outDir;
    QString m_until;
    QSet<QString> m_reported;
};

}  // namespace walk
