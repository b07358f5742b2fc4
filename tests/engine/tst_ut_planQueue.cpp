// Tests of the walk ahead: what goes wrong on the walking thread reaches the
// acting side in order, and an acting side that breaks off never leaves the
// walk hanging.
#include <QTest>
#include <atomic>
#include <stdexcept>
#include "ut_planQueue.h"

class tst_ut_planQueue : public QObject {
    Q_OBJECT
private slots:
    void walkErrorComesAfterItsPlans();
    void breakingOffEndsABlockedWalk();
};

void tst_ut_planQueue::walkErrorComesAfterItsPlans()
{
    TDecider decider{TRunSettings{}};
    std::atomic<bool> stop{false};
    TWalkAhead ahead(
        decider,
        [](TDecider &, const TDecider::TSink &sink) {
            for (int i = 0; i < 3; ++i) {
                TFolderPlan plan;
                plan.relative = QString::number(i) + u'/';
                sink(plan);
            }
            throw std::runtime_error("the disk went away");
        },
        stop);
    QStringList taken;
    QString error;
    try {
        while (const auto plan = ahead.Queue().Pop())
            taken << plan->relative;
    } catch (const std::runtime_error &e) {
        error = QString::fromLatin1(e.what());
    }
    QCOMPARE(taken, (QStringList{u"0/"_qs, u"1/"_qs, u"2/"_qs}));
    QCOMPARE(error, u"the disk went away"_qs);
    QVERIFY(ahead.Queue().WalkEnded());
    QVERIFY(!stop.load());
}

void tst_ut_planQueue::breakingOffEndsABlockedWalk()
{
    TDecider decider{TRunSettings{}};
    std::atomic<bool> stop{false};
    std::atomic<int> made{0};
    {
        TWalkAhead ahead(
            decider,
            [&](TDecider &, const TDecider::TSink &sink) {
                // A walk that would go on for ever, as long as nobody stops it.
                while (!stop.load()) {
                    TFolderPlan plan;
                    plan.files.resize(10);
                    made.fetch_add(1);
                    sink(plan);
                }
            },
            stop);
        QVERIFY(ahead.Queue().Pop());
        // The walk runs ahead until the queue is full, and waits there.
        QTRY_COMPARE(made.load(), int(TPlanQueue::MaxPlans()) + 2);
        QVERIFY(!ahead.Queue().WalkEnded());
        // The acting side breaks off here (as when an exception leaves it).
    }
    QVERIFY(stop.load());
    QCOMPARE(made.load(), int(TPlanQueue::MaxPlans()) + 2);
}

QTEST_GUILESS_MAIN(tst_ut_planQueue)
#include "tst_ut_planQueue.moc"
