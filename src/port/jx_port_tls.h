// A TLS client session over a connected TCP socket.
//
// The peer is verified as every HTTPS peer is: its chain against the
// system's trusted certificates (OpenSSL's SSL_CERT_FILE / SSL_CERT_DIR,
// when set, name others), the host name or IP address it was reached by,
// and the certificates' dates.
//
// Threads: one session may be read by one thread and written by another;
// the session serialises its calls. Free after both have left it.
#ifndef JX_PORT_TLS_H
#define JX_PORT_TLS_H

struct Jx_PortTls;

// Makes the handshake on the connected descriptor `fd` (which stays owned
// by the caller) within about timeoutMs (<= 0: the system's limit). 0 and
// the session, or -1 when the handshake or the verification failed.
int JxPortTlsConnect(int fd, const char* host, int timeoutMs, Jx_PortTls** out);
// Reads what one record brings, at most `length` bytes: the count, 0 when
// the peer closed, -1 on failure.
int JxPortTlsRead(Jx_PortTls* tls, void* data, int length);
// Writes every byte: the count, or -1.
int JxPortTlsWrite(Jx_PortTls* tls, const void* data, int length);
// Decrypted bytes waiting to be read.
int JxPortTlsPending(Jx_PortTls* tls);
void JxPortTlsFree(Jx_PortTls* tls);

#endif  // JX_PORT_TLS_H
