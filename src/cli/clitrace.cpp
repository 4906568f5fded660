// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/clitrace.h"

#include "trace/linerecorder.h"
#include "trace/traceexport.h"
#include "trace/tracestore.h"

#include <QSaveFile>

#include <vector>

CliTrace::CliTrace(QString path)
    : m_path(std::move(path)), m_recorder(std::make_shared<LineRecorder>()),
      m_store(std::make_unique<TraceStore>(m_recorder))
{
    m_store->start();
}

CliTrace::~CliTrace() = default;

std::shared_ptr<LineTap> CliTrace::tap() const
{
    return m_recorder;
}

bool CliTrace::write(QString &error, quint64 &lost)
{
    // The command is over and its ports are closed: nothing is still on its way, so a time
    // far ahead ends the last packet (and judges the last exchange) at once.
    constexpr qint64 LongAfterUs = qint64(3600) * 1000 * 1000;
    m_store->pull(LineRecorder::monotonicNowUs() + LongAfterUs);
    lost = m_store->dropped();

    std::vector<quint64> seqs;
    seqs.reserve(size_t(m_store->endSeq() - m_store->firstSeq()));
    for (quint64 seq = m_store->firstSeq(); seq < m_store->endSeq(); ++seq)
        seqs.push_back(seq);
    QSaveFile file(m_path);
    if (file.open(QIODevice::WriteOnly)
        && TraceExport::write(*m_store, seqs, TraceExport::formatForPath(m_path), file) && file.commit())
        return true;
    error = file.errorString();
    return false;
}
