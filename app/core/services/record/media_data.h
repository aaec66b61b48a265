#pragma once
// How much encoded audio an MPEG-4 file holds: a file can be a valid box
// with headers only, which plays as nothing.

#include <QFile>
#include <QString>
#include <QtEndian>

#include <algorithm>

namespace app {

// Bytes in the file's top-level 'mdat' boxes; 0 for an unreadable or non-MPEG-4 file.
inline qint64 mp4MediaDataBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    qint64 total = 0;
    for (qint64 at = 0; at + 8 <= file.size();) {
        file.seek(at);
        const QByteArray head = file.read(16);
        if (head.size() < 8)
            break;
        qint64 size = qFromBigEndian<quint32>(head.constData());
        qint64 header = 8;
        if (size == 1 && head.size() == 16) {
            size = qint64(qFromBigEndian<quint64>(head.constData() + 8));
            header = 16;
        } else if (size == 0) {
            size = file.size() - at;  // runs to the end of the file
        }
        if (size < header)
            break;
        if (head.mid(4, 4) == "mdat")
            total += std::min(size, file.size() - at) - header;
        at += size;
    }
    return std::max<qint64>(total, 0);
}

}  // namespace app
