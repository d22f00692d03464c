/*
 * Runs a single writer thread that waits on a condition variable for batches handed over by add.
 * It takes everything pending in one swap and stores it through its own ChatStore outside the
 * lock. The destructor sets the stop flag and joins. The loop writes what it took before honouring
 * stop, so a batch added before destruction is still written.
 */
#include "RoomMessageWriter.h"

#include <QMutexLocker>
#include <QSqlDatabase>

#include <atomic>

RoomMessageWriter::RoomMessageWriter(CentralDbSettings db)
    : m_db(std::move(db))
{
    m_thread.reset(QThread::create([this] { run(); }));
    m_thread->setObjectName(QStringLiteral("room-message-writer"));
    m_thread->start();
}

RoomMessageWriter::~RoomMessageWriter()
{
    {
        QMutexLocker lock(&m_mutex);
        m_stop = true;
    }
    m_wake.wakeOne();
    m_thread->wait();
}

void RoomMessageWriter::add(QList<ChatStore::NewRoomMessage> batch)
{
    if (batch.isEmpty())
        return;
    {
        QMutexLocker lock(&m_mutex);
        m_pending.append(std::move(batch));
    }
    m_wake.wakeOne();
}

void RoomMessageWriter::run()
{
    // A connection belongs to the thread that opened it; each writer gets its own name.
    static std::atomic<int> serial{0};
    // The counter keeps connection names distinct when more than one writer exists in the process.
    const QString name = QStringLiteral("chatd-writer-%1").arg(++serial);
    {
        QString error;
        const QSqlDatabase db = CentralDb::open(m_db, name, &error);
        if (!db.isOpen())
            qWarning("[RoomMessageWriter] cannot open the database: %s", qUtf8Printable(error));
        ChatStore store(db);
        for (;;) {
            QList<ChatStore::NewRoomMessage> batch;
            bool stop = false;
            {
                QMutexLocker lock(&m_mutex);
                while (m_pending.isEmpty() && !m_stop)
                    m_wake.wait(&m_mutex);
                batch = std::exchange(m_pending, {});
                stop = m_stop;
            }
            // Without an open connection, batches are still drained and reported in a warning, so
            // the queue does not grow.
            if (!batch.isEmpty() && db.isOpen())
                store.storeRoomMessages(batch);
            else if (!batch.isEmpty())
                qWarning("[RoomMessageWriter] %lld room messages not stored", batch.size());
            if (stop)
                break;
        }
    }
    // Called after the block ends, so the store's and db's handles on the connection are gone
    // first, as removeDatabase requires.
    QSqlDatabase::removeDatabase(name);
}
