#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QStringList>

namespace quorvel {

// Type-ahead over a list of labels: letters typed in quick succession make a prefix, and
// the first label from the current one on that starts with it is the one to go to. The
// same letter typed again moves on to the next label with that initial.
class KitTypeAhead {
public:
    // A pause longer than this starts a new prefix.
    static constexpr int pauseMs = 1000;

    // Whether `text` (a key's text) starts or goes on with a prefix: printable and not a
    // space, or a space while a prefix is being typed ("Delta w…").
    bool takes(const QString &text) const;

    // The index of the label to go to once `text` is typed, with `current` the index now
    // (-1: none); -1 when no label matches.
    int type(const QStringList &labels, int current, const QString &text);

private:
    QString m_typed;
    QElapsedTimer m_since;
};

} // namespace quorvel
