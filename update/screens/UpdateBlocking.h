#pragma once

#include "update/screens/UpdatePalette.h"

#include <QWidget>

namespace quorvel::update {

class Updater;
class UpdateButton;
class UpdateText;
class UpdateNotes;

// Covers the whole window while an update is mandatory: the reason, the release when one
// is known, and only updating, trying again and quitting.
class UpdateBlocking : public QWidget {
    Q_OBJECT

public:
    UpdateBlocking(Updater &updater, QWidget *parent = nullptr);
    void render();
    // Where the keyboard starts: the first button that can be used.
    void takeFocus();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Updater &m_updater;
    UpdatePalette m_palette;
    UpdateText *m_title;
    UpdateText *m_subtitle;
    UpdateText *m_reason;
    UpdateText *m_releaseName;
    UpdateNotes *m_notes;
    UpdateText *m_lookingFor;
    UpdateText *m_location;
    UpdateText *m_error;
    UpdateText *m_progress;
    QWidget *m_buttons;
    UpdateButton *m_now;
    UpdateButton *m_retry;
    UpdateButton *m_quit;
};

} // namespace quorvel::update
