#pragma once

#include "CentralDb.h"
#include "ChatStore.h"

#include <QList>
#include <QMutex>
#include <QThread>
#include <QWaitCondition>

#include <memory>

// Writes room messages on a thread of its own, through a database connection of its own, so
// that commits and the checkpoints behind them stay off the event loop. Batches are written
// in the order they are added.
class RoomMessageWriter
{
public:
    explicit RoomMessageWriter(CentralDbSettings db);
    // Writes everything added so far, then ends the thread.
    ~RoomMessageWriter();
    RoomMessageWriter(const RoomMessageWriter &) = delete;
    RoomMessageWriter &operator=(const RoomMessageWriter &) = delete;

    void add(QList<ChatStore::NewRoomMessage> batch);

private:
    void run();

    const CentralDbSettings m_db;
    QMutex m_mutex;
    QWaitCondition m_wake;
    QList<ChatStore::NewRoomMessage> m_pending; // guarded by m_mutex
    bool m_stop = false;                        // guarded by m_mutex
    std::unique_ptr<QThread> m_thread;
};
