#pragma once
// The knowledge library's folder list for one avatar (voice folders apart, a system folder
// the client builds) and the creation of a folder.
#include "app/core/cubit/base_cubit.h"
#include "app/data/entity/folder_entity.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>
#include <variant>

#include <qcoro/qcorotask.h>

namespace app {

class AuthCubit;
class FolderRepository;

struct MyResourceState {
    bool isLoading = false;
    QList<FolderRespVO> folders{};
    QList<FolderRespVO> voiceFolders{};
    std::optional<FolderRespVO> systemFolder{};
    std::optional<QString> error{};

    bool hasData() const { return (!folders.isEmpty() || !voiceFolders.isEmpty() || systemFolder) && !error; }
    bool isInitial() const { return !isLoading && folders.isEmpty() && voiceFolders.isEmpty() && !systemFolder && !error; }
    // Folders compare by their records (the record's own comparison cannot see into its
    // nested list).
    bool operator==(const MyResourceState &other) const;
};

class MyResourceCubit : public BaseCubit<MyResourceState> {
    Q_OBJECT
public:
    // `auth` supplies the signed-in user's id for the system folder.
    MyResourceCubit(std::shared_ptr<FolderRepository> folders, AuthCubit *auth, std::optional<QString> avatarCode);

    QCoro::Task<> loadResources();

    // The user id of the system folder: the first positive one of the answer, else the
    // signed-in user's, else 0.
    static qint64 systemUserId(const QList<FolderRespVO> &answer, const std::optional<QString> &signedInId);

private:
    std::shared_ptr<FolderRepository> m_repository;
    QPointer<AuthCubit> m_auth;
    std::optional<QString> m_avatarCode;
};

struct CreateResourceInitial {
    bool operator==(const CreateResourceInitial &) const = default;
};
struct CreateResourceLoading {
    bool operator==(const CreateResourceLoading &) const = default;
};
struct CreateResourceSuccess {
    QString id;  // the new folder's id in decimal
    bool operator==(const CreateResourceSuccess &) const = default;
};
struct CreateResourceError {
    QString message;
    bool operator==(const CreateResourceError &) const = default;
};
using CreateResourceState = std::variant<CreateResourceInitial, CreateResourceLoading, CreateResourceSuccess, CreateResourceError>;

class CreateResourceCubit : public BaseCubit<CreateResourceState> {
    Q_OBJECT
public:
    CreateResourceCubit(std::shared_ptr<FolderRepository> folders, std::optional<QString> avatarCode);

    // Only the name and the avatar code are sent.
    QCoro::Task<> createResource(QString name);

private:
    std::shared_ptr<FolderRepository> m_repository;
    std::optional<QString> m_avatarCode;
};

}  // namespace app
