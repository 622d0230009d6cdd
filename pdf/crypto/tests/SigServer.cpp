/*
 * Answers HTTP requests with whatever a test's handler returns. The constructor binds, listens and
 * starts the thread; Run then accepts clients one after another, and Serve reads a whole request,
 * calls the handler and writes the reply. While a handler works, other clients wait in the listen
 * queue. The handler has to be set before the first request arrives.
 */
#include "pdf/crypto/tests/SigServer.h"

#include <QList>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

TSigServer::TSigServer()
{
  FSocket = ::socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  ::setsockopt(FSocket, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system pick a free port, which getsockname reads back below.
  addr.sin_port = 0;
  // On failure FPort stays 0 and no thread starts, hence the joinable() test in the destructor.
  if (::bind(FSocket, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(FSocket, 16) != 0) return;
  socklen_t len = sizeof addr;
  ::getsockname(FSocket, reinterpret_cast<sockaddr*>(&addr), &len);
  FPort = ntohs(addr.sin_port);
  FThread = std::thread([this] { Run(); });
}

TSigServer::~TSigServer()
{
  FStop = true;
  // The thread must end before the socket it polls is closed.
  if (FThread.joinable()) FThread.join();
  if (FSocket >= 0) ::close(FSocket);
}

void TSigServer::Run()
{
  while (!FStop) {
    pollfd p{FSocket, POLLIN, 0};
    // The timeout of 50 ms lets an idle loop notice FStop.
    if (::poll(&p, 1, 50) <= 0) continue;
    const int client = ::accept(FSocket, nullptr, nullptr);
    if (client < 0) continue;
    Serve(client);
    ::close(client);
  }
}

void TSigServer::Serve(int AClient)
{
  QByteArray in;
  char buf[65536];
  qsizetype headerEnd = -1;
  while (headerEnd < 0) {
    const ssize_t n = ::recv(AClient, buf, sizeof buf, 0);
    if (n <= 0) return;
    in.append(buf, n);
    headerEnd = in.indexOf("\r\n\r\n");
  }
  const QByteArray head = in.left(headerEnd);
  qsizetype length = 0;
  for (const QByteArray& line : head.split('\n'))
    if (line.toLower().startsWith("content-length:")) length = line.mid(15).trimmed().toLongLong();
  // The 4 skips the blank line; part of the body may already have arrived with the header.
  while (in.size() < headerEnd + 4 + length) {
    const ssize_t n = ::recv(AClient, buf, sizeof buf, 0);
    if (n <= 0) return;
    in.append(buf, n);
  }
  const QList<QByteArray> first = head.left(head.indexOf('\r')).split(' ');
  ++FRequests;
  const TSigResponse r = FHandler ? FHandler(first.value(0), first.value(1), in.mid(headerEnd + 4, length))
                                  : TSigResponse{404, {}, {}, {}};
  QByteArray out = "HTTP/1.1 " + QByteArray::number(r.Status) + " X\r\nContent-Length: " + QByteArray::number(r.Body.size()) +
                   "\r\nConnection: close\r\n";
  if (!r.Location.isEmpty()) out += "Location: " + r.Location + "\r\n";
  if (!r.ContentType.isEmpty()) out += "Content-Type: " + r.ContentType + "\r\n";
  out += "\r\n" + r.Body;
  for (qsizetype sent = 0; sent < out.size();) {
    // MSG_NOSIGNAL turns a vanished client into an error instead of a SIGPIPE that ends the
    // process.
    const ssize_t n = ::send(AClient, out.constData() + sent, size_t(out.size() - sent), MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += n;
  }
}
