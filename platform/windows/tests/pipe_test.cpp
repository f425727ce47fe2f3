// The pipe \\.\pipe\TarnClient on Windows, beyond the cases every system shares
// (clientipc/tests/pipe_exchange_test.cpp): the instance parameters, a second listener, who may
// open an instance and what a client lets the server do, a missing server, and busy and wait,
// over real pipe handles.

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "pipe_fixture.hpp"
#include "wine.hpp"

namespace ipc {
namespace {

using namespace std::chrono_literals;

HANDLE handle_of(const Connection& connection) {
    return reinterpret_cast<HANDLE>(connection.native_handle());
}

// A pipe handle that a test opened by hand, closed when the test leaves, on every path: a
// leaked instance of TarnClient would be the server of every later test.
class Instance {
  public:
    explicit Instance(HANDLE handle) : handle_(handle) {}
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;
    ~Instance() {
        if (made())
            CloseHandle(handle_);
    }
    bool made() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return handle_; }

  private:
    HANDLE handle_;
};

// The one instance of \\.\pipe\TarnClient, made with `security` as a listener makes it.
HANDLE make_instance(SECURITY_ATTRIBUTES* security) {
    return CreateNamedPipeW(
        L"\\\\.\\pipe\\TarnClient", PIPE_ACCESS_DUPLEX | FILE_FLAG_FIRST_PIPE_INSTANCE,
        PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 512, 512,
        50, security);
}

// The client end that the connect opened is closed, and nothing was written to it.
void expect_client_gone_unwritten(const Instance& instance) {
    DWORD available = 0;
    const bool peeked = PeekNamedPipe(instance.get(), nullptr, 0, nullptr, &available, nullptr);
    EXPECT_FALSE(peeked) << "the refused client end is still open";
    EXPECT_EQ(available, 0u);
}

class WinPipe : public IpcPipe {};

TEST_F(WinPipe, InstancesAreByteModeWithUnlimitedInstancesAnd512ByteBuffers) {
    Connection client = connect_one();
    Connection server = accept_one();
    DWORD flags = 0, out_size = 0, in_size = 0, instances = 0;
    ASSERT_TRUE(GetNamedPipeInfo(handle_of(server), &flags, &out_size, &in_size, &instances));
    EXPECT_EQ(flags & PIPE_TYPE_MESSAGE, 0u);
    EXPECT_NE(flags & PIPE_SERVER_END, 0u);
    // Windows answers PIPE_UNLIMITED_INSTANCES (255); Wine keeps "unlimited" as ~0.
    if (wintest::running_under_wine() && instances == ~DWORD{0})
        std::cout << "Wine reports unlimited instances as 0xFFFFFFFF\n";
    else
        EXPECT_EQ(instances, PIPE_UNLIMITED_INSTANCES);
    EXPECT_EQ(out_size, 512u);
    EXPECT_EQ(in_size, 512u);
    ASSERT_TRUE(GetNamedPipeInfo(handle_of(client), &flags, nullptr, nullptr, nullptr));
    EXPECT_EQ(flags & PIPE_SERVER_END, 0u);
    DWORD state = 0;
    ASSERT_TRUE(
        GetNamedPipeHandleStateW(handle_of(client), &state, nullptr, nullptr, nullptr, nullptr, 0));
    EXPECT_EQ(state & PIPE_NOWAIT, 0u) << "blocking handles";
    EXPECT_EQ(platform::pipe_path(kPipeName).value(), "\\\\.\\pipe\\TarnClient");
}

// Windows refuses a second first instance (FILE_FLAG_FIRST_PIPE_INSTANCE); Wine 8 does not
// enforce the flag. Either way the first listener keeps serving its clients.
TEST_F(WinPipe, SecondListenerIsRefusedOnWindowsAndNotOnWine) {
    auto second = create_listener();
    if (wintest::running_under_wine()) {
        std::cout << "Wine does not enforce FILE_FLAG_FIRST_PIPE_INSTANCE: the second listener "
                     "was "
                  << (second ? "created" : "refused") << "\n";
    } else {
        ASSERT_FALSE(second.has_value());
        EXPECT_TRUE(second.error().is_os(ERROR_ACCESS_DENIED)) << second.error().debug();
    }
    second = std::unexpected(IoError::other("closed"));
    Connection client = connect_one();
    Connection server = accept_one();
    std::thread answer = answer_once(server, Echo{"first"});
    auto reply = send_and_receive(Echo{"?"}, client);
    answer.join();
    ASSERT_TRUE(reply.has_value()) << reply.error().debug();
    EXPECT_EQ(std::get<Echo>(*reply).text, "first");
}

// The SID of this process's user.
std::vector<BYTE> own_user() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return {};
    std::vector<BYTE> buffer(512);
    DWORD size = 0;
    std::vector<BYTE> sid;
    if (GetTokenInformation(token, TokenUser, buffer.data(), static_cast<DWORD>(buffer.size()),
                            &size)) {
        const PSID user = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
        sid.assign(static_cast<BYTE*>(user), static_cast<BYTE*>(user) + GetLengthSid(user));
    }
    CloseHandle(token);
    return sid;
}

// Who may open the pipe is the system's to decide: the DACL of every instance, the first and
// those that accept makes, allows this process's user and LocalSystem, and nobody else. Every
// instance is owned by this user, as a client reads it back from its end (Wine, like an elevated
// administrator's Windows, would otherwise give it the token's default owner, a group).
// (Everything under Wine runs as one user: another user's refusal, and an elevated client of
// the same user let in, cannot be shown here.)
TEST_F(WinPipe, OnlyThisUserAndTheSystemMayOpenAnInstanceAndThisUserOwnsIt) {
    const std::vector<BYTE> user = own_user();
    ASSERT_FALSE(user.empty());
    BYTE system[SECURITY_MAX_SID_SIZE];
    DWORD system_size = sizeof system;
    ASSERT_TRUE(CreateWellKnownSid(WinLocalSystemSid, nullptr, system, &system_size));
    Connection clients[2] = {connect_one(), Connection()};
    Connection first = accept_one();
    clients[1] = connect_one();
    Connection second = accept_one();
    for (const Connection& client : clients) {
        PSID owner = nullptr;
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        ASSERT_EQ(GetSecurityInfo(handle_of(client), SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION,
                                  &owner, nullptr, nullptr, nullptr, &descriptor),
                  static_cast<DWORD>(ERROR_SUCCESS));
        ASSERT_NE(owner, nullptr);
        EXPECT_TRUE(EqualSid(owner, const_cast<BYTE*>(user.data())));
        LocalFree(descriptor);
    }
    for (const Connection* server : {&first, &second}) {
        PACL dacl = nullptr;
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        ASSERT_EQ(GetSecurityInfo(handle_of(*server), SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION,
                                  nullptr, nullptr, &dacl, nullptr, &descriptor),
                  static_cast<DWORD>(ERROR_SUCCESS));
        ASSERT_NE(dacl, nullptr);
        EXPECT_EQ(dacl->AceCount, 2u);
        bool user_allowed = false, system_allowed = false;
        for (DWORD i = 0; i < dacl->AceCount; ++i) {
            void* entry = nullptr;
            ASSERT_TRUE(GetAce(dacl, i, &entry));
            const auto* ace = static_cast<const ACCESS_ALLOWED_ACE*>(entry);
            EXPECT_EQ(ace->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
            EXPECT_EQ(ace->Mask, static_cast<DWORD>(FILE_ALL_ACCESS));
            const PSID sid = const_cast<DWORD*>(&ace->SidStart);
            user_allowed |= EqualSid(sid, const_cast<BYTE*>(user.data())) != FALSE;
            system_allowed |= EqualSid(sid, system) != FALSE;
        }
        EXPECT_TRUE(user_allowed);
        EXPECT_TRUE(system_allowed);
        LocalFree(descriptor);
    }
}

// A server instance owned by another SID is no tray program of ours: the connect is refused
// with nothing sent, and the error says why. Windows lets nobody without the restore privilege
// name another SID as an object's owner, so there the instance cannot even be made; Wine lets a
// test make it.
TEST(WinPipeOwner, AServerOwnedByAnotherSidIsRefusedWithNothingSent) {
    const WELL_KNOWN_SID_TYPE others[] = {WinBuiltinAdministratorsSid, WinWorldSid,
                                          WinLocalSystemSid};
    for (const WELL_KNOWN_SID_TYPE other : others) {
        BYTE sid[SECURITY_MAX_SID_SIZE];
        DWORD size = sizeof sid;
        ASSERT_TRUE(CreateWellKnownSid(other, nullptr, sid, &size));
        SECURITY_DESCRIPTOR descriptor;
        ASSERT_TRUE(InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION));
        ASSERT_TRUE(SetSecurityDescriptorOwner(&descriptor, sid, FALSE));
        ASSERT_TRUE(SetSecurityDescriptorDacl(&descriptor, TRUE, nullptr, FALSE));
        SECURITY_ATTRIBUTES attributes{sizeof attributes, &descriptor, FALSE};
        const Instance instance(make_instance(&attributes));
        if (!instance.made()) {
            const DWORD error = GetLastError();
            EXPECT_FALSE(wintest::running_under_wine()) << error;
            EXPECT_EQ(error, static_cast<DWORD>(ERROR_INVALID_OWNER));
            continue;
        }
        auto handler = connect_ipc();
        ASSERT_FALSE(handler.has_value());
        EXPECT_TRUE(handler.error().is(IoCondition::PermissionDenied)) << handler.error().debug();
        EXPECT_NE(handler.error().text.find("is owned by S-1-"), std::string::npos)
            << handler.error().debug();
        expect_client_gone_unwritten(instance);
    }
}

// A sandboxed program of this user runs at low integrity and may still create pipes: it can
// take the pipe's name while no tray program runs and name this user as its instance's owner,
// but whatever it creates carries its own low label, which it cannot raise. The client reads
// the label with the owner and refuses a server below medium with nothing sent; a medium label,
// or none (how the system treats an unlabelled object, and what a tray program's instances
// have), is let in. The instances here are made by hand with this user as owner and the label
// in their security descriptor; a process may label what it makes at its own level or lower.
TEST(WinPipeLabel, AServerBelowMediumIntegrityIsRefusedWithNothingSent) {
    const std::vector<BYTE> user = own_user();
    ASSERT_FALSE(user.empty());
    LPWSTR user_text = nullptr;
    ASSERT_TRUE(ConvertSidToStringSidW(const_cast<BYTE*>(user.data()), &user_text));
    const std::wstring sid(user_text);
    LocalFree(user_text);
    struct Case {
        const wchar_t* label;  // the SACL part of the descriptor's text
        const char* refusal;   // what the error says, or nullptr: let in
    };
    const Case cases[] = {
        {L"S:(ML;;NW;;;LW)", "runs at low integrity (label S-1-16-4096), below medium"},
        {L"S:(ML;;NW;;;S-1-16-0)", "runs at untrusted integrity (label S-1-16-0), below medium"},
        {L"S:(ML;;NW;;;ME)", nullptr},
        {L"", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(wintest::narrow(c.label[0] != L'\0' ? c.label : L"no label"));
        const std::wstring text = L"O:" + sid + L"D:(A;;GA;;;" + sid + L")" + c.label;
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(
            text.c_str(), SDDL_REVISION_1, &descriptor, nullptr))
            << GetLastError();
        SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
        const Instance instance(make_instance(&attributes));
        const DWORD made_error = GetLastError();
        LocalFree(descriptor);
        ASSERT_TRUE(instance.made()) << made_error;
        auto handler = connect_ipc();
        if (c.refusal == nullptr) {
            EXPECT_TRUE(handler.has_value()) << handler.error().debug();
            continue;
        }
        ASSERT_FALSE(handler.has_value());
        EXPECT_TRUE(handler.error().is(IoCondition::PermissionDenied)) << handler.error().debug();
        // As the handler's log line shows it.
        EXPECT_EQ(handler.error().debug(),
                  "Custom { kind: PermissionDenied, error: \"the server of pipe TarnClient " +
                      std::string(c.refusal) + "\" }");
        expect_client_gone_unwritten(instance);
    }
}

// The impersonation level that server end `server` gets of its client, which has written one
// byte to it (a server impersonates after a read); nothing when the steps fail.
std::optional<SECURITY_IMPERSONATION_LEVEL> granted_level(Connection& server) {
    std::uint8_t got[1] = {};
    if (!server.read_some(got))
        return std::nullopt;
    if (!ImpersonateNamedPipeClient(handle_of(server)))
        return std::nullopt;
    HANDLE token = nullptr;
    const bool opened = OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token) != FALSE;
    SECURITY_IMPERSONATION_LEVEL level = SecurityAnonymous;
    DWORD size = 0;
    const bool read = opened && GetTokenInformation(token, TokenImpersonationLevel, &level,
                                                    sizeof level, &size) != FALSE;
    if (opened)
        CloseHandle(token);
    RevertToSelf();
    if (!read)
        return std::nullopt;
    return level;
}

// A client lets the server learn who it is and no more: impersonating it gives an
// identification token, with which a server that took the pipe's name cannot act as the user.
// Wine 8 grants the same level whatever a client asks for (its pipe impersonation impersonates
// the server's own process), so there the level says nothing about the client: a raw client
// that asks for identification shows whether the system honours the request, and where it does
// not, under Wine, the test is skipped.
TEST_F(WinPipe, ClientAllowsIdentificationOnly) {
    Connection client = connect_one();
    Connection server = accept_one();
    const std::uint8_t byte[1] = {7};
    ASSERT_TRUE(client.write_some(byte).has_value());
    const auto level = granted_level(server);
    ASSERT_TRUE(level.has_value()) << "impersonating the client failed";
    if (wintest::running_under_wine()) {
        const Instance asked(CreateFileW(L"\\\\.\\pipe\\TarnClient", GENERIC_READ | GENERIC_WRITE,
                                         0, nullptr, OPEN_EXISTING,
                                         SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr));
        ASSERT_TRUE(asked.made()) << GetLastError();
        Connection asked_server = accept_one();
        DWORD written = 0;
        ASSERT_TRUE(WriteFile(asked.get(), byte, 1, &written, nullptr));
        const auto honoured = granted_level(asked_server);
        ASSERT_TRUE(honoured.has_value()) << "impersonating the raw client failed";
        if (*honoured != SecurityIdentification) {
            GTEST_SKIP() << "Wine grants the impersonation level " << *honoured
                         << " to a client that asks for identification (" << SecurityIdentification
                         << "): what a client allows cannot be seen here";
        }
    }
    EXPECT_EQ(*level, SecurityIdentification);
}

TEST(WinPipeWithoutServer, ConnectFailsAtOnceWithFileNotFound) {
    auto handler = connect_ipc();
    ASSERT_FALSE(handler.has_value());
    EXPECT_TRUE(handler.error().is_os(ERROR_FILE_NOT_FOUND)) << handler.error().debug();
    EXPECT_TRUE(handler.error().is(IoCondition::NotFound));
    {
        auto listener = create_listener();
        ASSERT_TRUE(listener.has_value());
    }
    handler = connect_ipc();
    ASSERT_FALSE(handler.has_value());
    EXPECT_TRUE(handler.error().is(IoCondition::NotFound)) << handler.error().debug();
}

// The one instance is taken and the server does not accept: the open is busy
// (ERROR_PIPE_BUSY), WaitNamedPipeW waits 50 ms and fails with the time-out. Once
// the server accepts (and so creates the next instance), the connect goes through.
TEST(WinPipeBusy, ConnectWaitsForTheNextInstance) {
    auto listener = create_listener();
    ASSERT_TRUE(listener.has_value()) << listener.error().debug();
    auto first = connect_ipc();
    ASSERT_TRUE(first.has_value());

    auto busy = platform::pipe_open(kPipeName);
    ASSERT_FALSE(busy.has_value());
    EXPECT_TRUE(busy.error().is_os(ERROR_PIPE_BUSY)) << busy.error().debug();
    EXPECT_TRUE(busy.error().is(IoCondition::Busy));

    const auto start = std::chrono::steady_clock::now();
    auto refused = connect_ipc();
    const auto waited = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(refused.has_value());
    EXPECT_TRUE(refused.error().is(IoCondition::TimedOut)) << refused.error().debug();
    EXPECT_GE(waited, 40ms);

    // A bounded connect gives up at its deadline with the time-out.
    auto bounded = connect_ipc(Deadline(10ms));
    ASSERT_FALSE(bounded.has_value());
    EXPECT_TRUE(bounded.error().is(IoCondition::TimedOut)) << bounded.error().debug();

    std::jthread server([&] {
        std::vector<std::uint8_t> buffer(kRequestBufferSize);
        auto taken = listener->accept();  // the first client, kept open meanwhile
        auto second = listener->accept();
        if (second) {
            if (auto request = read_message(*second, buffer))
                (void)write_message(*request, *second);
        }
    });
    // The server thread frees an instance within the 50 ms wait unless a loaded machine holds
    // it back for longer: then the connect fails as it should, and is made again.
    auto second = connect_ipc();
    for (int again = 0; again < 3 && !second && second.error().is(IoCondition::TimedOut); ++again)
        second = connect_ipc();
    if (!second) {
        listener->close();  // ends the server thread's accept
        FAIL() << second.error().debug();
    }
    auto reply = send_and_receive(Echo{"hello"}, second->ipc_stream);
    server.join();
    ASSERT_TRUE(reply.has_value()) << reply.error().debug();
    EXPECT_EQ(std::get<Echo>(*reply).text, "hello");
}

}  // namespace
}  // namespace ipc
