// SPDX-License-Identifier: GPL-3.0-or-later
#include "sequencer/sequence.h"

#include <algorithm>
#include <limits>

namespace {

// A cleared response is a single blank, not an empty string. appendNewStep is the one place that
// gives a new step an empty response instead.
const QString ClearedResponse = QStringLiteral(" ");

QString number(int n)
{
    return QString::number(n);
}

// Links held by the steps from `from` on that point above `above` move by `delta`.
void shiftLinks(Sequence &s, int from, int above, int delta)
{
    // Links are read leniently, so " 7x" counts as 7; when it moves it is rewritten as a plain
    // number. Links at or below above stay exactly as typed.
    for (int k = std::max(from, 0); k < s.size(); ++k) {
        const int link = lenientNumber(s.EvNextSeq.at(k));
        if (link > above)
            s.EvNextSeq[k] = number(link + delta);
    }
}

} // namespace

void Sequence::clear()
{
    EvIndex.clear();
    EvTime.clear();
    EvCommand.clear();
    EvNextSeq.clear();
    ResponseLB.clear();
}

void Sequence::append(const QString &time, const QString &command, const QString &nextSeq)
{
    // The new step's number is the count after appending, so a third step is numbered "3".
    EvIndex.append(number(size() + 1));
    EvTime.append(time);
    EvCommand.append(command);
    EvNextSeq.append(nextSeq);
    ResponseLB.append(ClearedResponse);
}

void Sequence::insert(int index, const QString &time, const QString &command, const QString &nextSeq)
{
    // Out-of-range indexes are clamped: -1 inserts at the front, and anything past the end
    // appends.
    index = std::clamp(index, 0, size());
    // A placeholder that renumber replaces with the running count.
    EvIndex.insert(index, QString());
    EvTime.insert(index, time);
    EvCommand.insert(index, command);
    EvNextSeq.insert(index, nextSeq);
    ResponseLB.insert(index, ClearedResponse);
    renumber();
}

void Sequence::remove(int index)
{
    // An index outside the sequence changes nothing.
    if (index < 0 || index >= size())
        return;
    EvIndex.removeAt(index);
    EvTime.removeAt(index);
    EvCommand.removeAt(index);
    EvNextSeq.removeAt(index);
    ResponseLB.removeAt(index);
    renumber();
}

void Sequence::renumber()
{
    for (int i = 0; i < EvIndex.size(); ++i)
        EvIndex[i] = number(i + 1);
}

void Sequence::clearResponses()
{
    for (QString &response : ResponseLB)
        response = ClearedResponse;
}

// The link points one past the new step: in a 3-step sequence, the new step 4 links to 5.
void Sequence::appendNewStep(const QString &delay)
{
    const int n = size();
    EvIndex.append(number(n + 1));
    EvTime.append(delay);
    EvCommand.append(QString());
    EvNextSeq.append(number(n + 2));
    ResponseLB.append(QString());
}

int Sequence::insertBefore(int i)
{
    i = std::clamp(i, 0, size());
    // The new step copies the last step's delay, not step i's.
    const QString delay = isEmpty() ? QStringLiteral("0") : EvTime.constLast();
    // The new step at i links to i + 2, the step pushed down to i + 1. For example, with links 2,
    // 3, 4 and i = 1, the links become 2, 3, 4, 5 once shiftLinks has moved the old steps' links.
    insert(i, delay, QString(), number(i + 2));
    shiftLinks(*this, i + 1, i, +1);
    return i;
}

int Sequence::insertAfter(int i)
{
    if (isEmpty()) {
        // Nothing to insert after: the new step is the first, linking to the step below.
        insert(0, QStringLiteral("0"), QString(), number(2));
        return 0;
    }
    // i = -1 inserts after the first step, and an i past the end inserts after the last.
    i = std::clamp(i, 0, size() - 1);
    // Delay and command go in below step i, link and response at step i: step i links to
    // the new step, which inherits step i's former link (and its last response).
    EvIndex.insert(i + 1, QString());
    EvTime.insert(i + 1, EvTime.at(i));
    EvCommand.insert(i + 1, QString());
    // For example, with i = 0 and links 2, 3, 4, the lists become 2, 2, 3, 4. shiftLinks then
    // raises indexes 1 to 3, giving 2, 3, 4, 5.
    EvNextSeq.insert(i, number(i + 2));
    ResponseLB.insert(i, ClearedResponse);
    renumber();
    shiftLinks(*this, i + 1, i, +1);
    return i + 1;
}

int Sequence::removeStep(int d)
{
    const int n = size();
    if (d < 0 || d >= n)
        return 0;
    // The current step is d unless d was the last step, then it is the one before. For example, N
    // = 3 and d = 2 give 1; N = 1 and d = 0 give -1, raised to 0 below.
    const int current = std::min(d, n - 2);
    remove(d);
    // Only steps from d on shift, so the step before the deleted one keeps its link d + 1, which
    // now names the deleted step's successor. Deleting index 1 of links 2, 3, 4, 5 leaves 2, 3, 4.
    shiftLinks(*this, d, d, -1);
    return std::max(current, 0);
}

int lenientNumber(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i) == u' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == u'-' || text.at(i) == u'+')) {
        negative = text.at(i) == u'-';
        ++i;
    }
    qint64 value = 0;
    // Digits saturate at INT_MAX + 1, so "-2147483648" comes out exact and long digit runs cannot
    // overflow qint64.
    constexpr qint64 limit = qint64(std::numeric_limits<int>::max()) + 1;
    for (; i < text.size() && text.at(i) >= u'0' && text.at(i) <= u'9'; ++i)
        value = std::min(value * 10 + (text.at(i).unicode() - u'0'), limit);
    if (negative)
        return int(std::max(-value, qint64(std::numeric_limits<int>::min())));
    // Positive values above INT_MAX clamp to it, so "+99999999999" gives 2147483647.
    return int(std::min(value, qint64(std::numeric_limits<int>::max())));
}

QString stepField(const Sequence &s, int step, StepField field)
{
    if (step < 0 || step >= s.size())
        return QString();
    switch (field) {
    case StepField::Index: return s.EvIndex.value(step);
    case StepField::Delay: return s.EvTime.value(step);
    case StepField::Command: return s.EvCommand.value(step);
    case StepField::Next: return s.EvNextSeq.value(step);
    case StepField::Response: return s.ResponseLB.value(step);
    }
    return QString();
}

bool setStepField(Sequence &s, int step, StepField field, const QString &text)
{
    if (step < 0 || step >= s.size())
        return false;
    switch (field) {
    // An Index write is accepted and discarded, so the call still returns true.
    case StepField::Index: break;
    case StepField::Delay: s.EvTime[step] = text; break;
    case StepField::Command: s.EvCommand[step] = text; break;
    case StepField::Next: s.EvNextSeq[step] = text; break;
    case StepField::Response: s.ResponseLB[step] = text; break;
    }
    return true;
}

void StepWindow::refill(int stepCount)
{
    if (stepCount <= 0)
        return;
    const int shown = filledRows(stepCount);
    // A full window sets bottom to the last shown step; otherwise bottom is stepCount itself. For
    // example, with rows 5 and top 2, 10 steps give 6 and 4 steps give 4.
    bottom = shown == rows ? top + rows - 1 : stepCount;
}

int StepWindow::filledRows(int stepCount) const
{
    // Counts the steps from top on, capped at rows; a top at or beyond the step count gives 0.
    return std::clamp(stepCount - top, 0, std::max(rows, 0));
}

int StepWindow::rowOf(int step, int stepCount) const
{
    if (step < top || step >= top + filledRows(stepCount))
        return -1;
    return step - top;
}

bool StepWindow::scrollDown(int stepCount)
{
    // The window moves down only while a step lies below bottom.
    if (bottom >= stepCount - 1)
        return false;
    ++top;
    refill(stepCount);
    return true;
}

bool StepWindow::scrollUp(int stepCount)
{
    if (top <= 0)
        return false;
    --top;
    refill(stepCount);
    return true;
}

int StepWindow::rowsFor(int rowHeight, int columnsTop, int limitTop)
{
    int rows = 1;
    if (rowHeight <= 0)
        return rows;
    // For example, with row height 20, columnsTop 100 and limitTop 190, the sums 144, 164 and 184
    // fit and 204 does not, so rows is 4. A non-positive height keeps 1 row.
    while (columnsTop + (rows + 1) * rowHeight + 4 <= limitTop)
        ++rows;
    return rows;
}
