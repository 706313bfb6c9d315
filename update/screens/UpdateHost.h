#pragma once

#include <QPointer>
#include <QWidget>

namespace quorvel::update {

class Updater;
class UpdateCard;
class UpdateBlocking;

// The layer over the whole window: it holds the console and draws the update card in
// the corner or, while an update is mandatory, the blocking screen over everything,
// sheets and dialogs included, which then take no clicks or keys.
class UpdateHost : public QWidget {
    Q_OBJECT

public:
    // With no updater (none installed) it only holds `child`.
    explicit UpdateHost(QWidget *child, Updater *updater, QWidget *parent = nullptr);
    explicit UpdateHost(QWidget *child, QWidget *parent = nullptr);

    // The console while the blocking screen covers it, else none.
    QWidget *covered() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void render();
    void place();

    QWidget *m_child;
    QPointer<Updater> m_updater;
    UpdateCard *m_card = nullptr;
    UpdateBlocking *m_blocking = nullptr;
};

} // namespace quorvel::update
