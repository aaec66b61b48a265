/*
 * Declares the Qt Test classes for the group holders and screens, whose private slots run in
 * declaration order, with init() before each test and a case's _data slot supplying its rows.
 */
#pragma once
#include <QObject>

#include <QWidget>

#include <memory>

namespace grouptest {
/* Only declared here, so the destructors below must be defined where Fixture is complete for
   unique_ptr to delete it. */
class Fixture;
}

class GroupHoldersTest : public QObject {
    Q_OBJECT
public:
    GroupHoldersTest();
    ~GroupHoldersTest() override;

private Q_SLOTS:
    void initTestCase();
    void init();
    void loadGroupInfo();
    void updatesSendOnlyTheirValue();
    void leaveDeletesRowOnlyForNumericId_data();
    void leaveDeletesRowOnlyForNumericId();
    void leaveFailuresAndGuard();
    void pickerSearchPages();
    void olderSearchAnswerIsDropped();
    void pickerRemoveModeAndChoice();
    void pickerActions();
    void tables();

private:
    std::unique_ptr<grouptest::Fixture> m_fixture;
};

class GroupViewsTest : public QObject {
    Q_OBJECT
public:
    GroupViewsTest();
    ~GroupViewsTest() override;

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void settingsPage();
    void leaveDialogFollowsLoading();
    void pickerConfirm();
    void editorSaveRules();
    void editorLimitAndFailingSave();
    void createFormEnablement();

private:
    std::unique_ptr<grouptest::Fixture> m_fixture;
    /* Declared after the fixture, hence destroyed before it. */
    std::unique_ptr<QWidget> m_window;
};
