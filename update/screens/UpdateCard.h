#pragma once

#include "update/screens/UpdatePalette.h"

#include <QFrame>

namespace quorvel::update {

class Updater;
class UpdateButton;
class UpdateText;
class UpdateNotes;

// The corner card: offers an optional release, or shows the updater's info or error.
class UpdateCard : public QFrame {
    Q_OBJECT

public:
    UpdateCard(Updater &updater, QWidget *parent = nullptr);
    // Whether the card has anything to show now.
    static bool wanted(const Updater &updater);
    void render();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Updater &m_updater;
    UpdatePalette m_palette;
    UpdateText *m_title;
    UpdateNotes *m_notes;
    UpdateText *m_location;
    UpdateText *m_info;
    UpdateText *m_error;
    UpdateText *m_progress;
    QWidget *m_offerButtons;
    UpdateButton *m_later;
    UpdateButton *m_now;
    UpdateButton *m_ok;
};

} // namespace quorvel::update
