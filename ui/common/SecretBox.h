#pragma once

#include <QWidget>

namespace quorvel {
class VeltrinButton;
}

namespace quorvel::ui {

// A labelled secret that the user can select, and a button that copies it. A copied secret
// leaves the clipboard with the box (its sheet closed), unless something else was copied since.
class SecretBox : public QWidget {
    Q_OBJECT

public:
    // `secretId` is the object name of the secret's text.
    SecretBox(const QString &label, const QString &secret, const QString &secretId,
              QWidget *parent = nullptr);
    ~SecretBox() override;

    bool copied() const { return m_copied; }

private:
    void copy();

    QString m_secret;
    VeltrinButton *m_copy;
    bool m_copied = false;
};

} // namespace quorvel::ui
