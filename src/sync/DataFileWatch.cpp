// DataFileWatch: file and folder watch with a settle time and a slow metadata poll.
#include "sync/DataFileWatch.h"

#include "sync/FileStamp.h"

#include <QFileInfo>

namespace memvela {

namespace {

QString followLinks(const QString& path)
{
    QFileInfo info(path);
    for (int hops = 0; hops < 40 && info.isSymLink(); ++hops)
        info.setFile(info.symLinkTarget());
    return info.absoluteFilePath();
}

} // namespace

DataFileWatch::DataFileWatch(const QString& dataFilePath, QObject* parent)
    : QObject(parent), m_file(followLinks(dataFilePath)), m_folder(QFileInfo(m_file).absolutePath())
{
    // Short enough that a replaced file shows well within two seconds, long enough that a sync tool's
    // burst of renames and attribute changes comes out as one look.
    m_settle.setSingleShot(true);
    m_settle.setInterval(150);
    m_poll.setInterval(3000);
    connect(&m_settle, &QTimer::timeout, this, &DataFileWatch::changed);
    connect(&m_poll, &QTimer::timeout, this, &DataFileWatch::Poll);
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, [this] {
        Renew();
        settle();
    });
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, [this] {
        Renew();
        settle();
    });
    m_watcher.addPath(m_folder);
    Renew();
    const FileStamp now = FileStamp::Stat(m_file);
    m_lastSize = now.size;
    m_lastModifiedNs = now.modifiedNs;
    m_lastInode = now.inode;
    m_poll.start();
}

void DataFileWatch::Renew()
{
    // A rename over the file ends the watch on the one it replaced.
    if (!m_watcher.files().contains(m_file) && QFileInfo::exists(m_file))
        m_watcher.addPath(m_file);
    if (!m_watcher.directories().contains(m_folder) && QFileInfo(m_folder).isDir())
        m_watcher.addPath(m_folder);
}

void DataFileWatch::Poll()
{
    const FileStamp now = FileStamp::Stat(m_file);
    if (now.size == m_lastSize && now.modifiedNs == m_lastModifiedNs && now.inode == m_lastInode)
        return;
    m_lastSize = now.size;
    m_lastModifiedNs = now.modifiedNs;
    m_lastInode = now.inode;
    Renew();
    settle();
}

void DataFileWatch::settle()
{
    // The wait starts with the first event of a burst and is never pushed back by later ones: in a busy
    // folder (another file changing every 100 ms) events would otherwise postpone every look for good.
    if (!m_settle.isActive())
        m_settle.start();
}

} // namespace memvela
