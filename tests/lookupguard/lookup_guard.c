/* Preloaded (LD_PRELOAD) into every program a test starts: host-name look-ups other than the
 * machine's own names never reach the resolver, and each one is written down so that the test
 * that caused it fails.
 *
 * Local, and passed on to the C library untouched: numeric addresses, "localhost" (which the
 * hosts file answers) and look-ups without a name (a listening socket's own address). Names under
 * ".invalid", which exist nowhere, are answered as unknown here, as a resolver must answer them,
 * so that a test may use one for a host that does not exist. Any other name is appended, one
 * line "pid program how name", to the file TELARIX_LOOKUP_RECORD names (when set); with
 * TELARIX_LOOKUP_GUARD=record it is then looked up as usual (to survey what a suite asks for),
 * otherwise it is answered as unknown without asking anyone.
 *
 * Plain C without the sanitizers: it is loaded into programs built without them (Xvfb, python,
 * xdotool) as well as into the sanitizer builds of ours. */

#define _GNU_SOURCE
#include <arpa/inet.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <unistd.h>

static int is_local_name(const char *name)
{
    unsigned char buffer[sizeof(struct in6_addr)];
    struct in_addr v4;
    size_t length;
    if (!name || !*name)
        return 1;
    /* inet_aton's shorter forms ("127.1") are numeric for getaddrinfo too. */
    if (inet_aton(name, &v4) || inet_pton(AF_INET6, name, buffer) == 1)
        return 1;
    length = strlen(name);
    if (length && name[length - 1] == '.')
        --length;
    if (length == 9 && strncasecmp(name, "localhost", 9) == 0)
        return 1;
    return 0;
}

static int is_invalid_name(const char *name)
{
    size_t length = strlen(name);
    if (length && name[length - 1] == '.')
        --length;
    return (length == 7 && strncasecmp(name, "invalid", 7) == 0) ||
           (length > 8 && strncasecmp(name + length - 8, ".invalid", 8) == 0);
}

static int record_only(void)
{
    const char *mode = getenv("TELARIX_LOOKUP_GUARD");
    return mode && strcmp(mode, "record") == 0;
}

static void record(const char *name, const char *how)
{
    const char *path = getenv("TELARIX_LOOKUP_RECORD");
    char program[64] = "?";
    char line[512];
    int fd, n;
    int saved = errno;
    fd = open("/proc/self/comm", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        n = (int)read(fd, program, sizeof program - 1);
        program[n > 0 ? n : 0] = '\0';
        program[strcspn(program, "\n")] = '\0';
        close(fd);
    }
    n = snprintf(line, sizeof line, "%ld %s %s %s\n", (long)getpid(), program, how, name);
    if (n > (int)sizeof line - 1)
        n = (int)sizeof line - 1;
    if (path && *path) {
        fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0) {
            /* One write with O_APPEND: lines of programs writing at once do not mix. */
            if (write(fd, line, (size_t)n) < 0) {
            }
            close(fd);
        }
    }
    fprintf(stderr, "lookup guard: %s", line);
    errno = saved;
}

/* 1 when the look-up may go on to the C library. */
static int allowed(const char *name, const char *how)
{
    if (is_local_name(name))
        return 1;
    if (is_invalid_name(name)) {
        if (record_only())
            record(name, "invalid");
        return 0;
    }
    record(name, how);
    return record_only();
}

int getaddrinfo(const char *node, const char *service, const struct addrinfo *hints, struct addrinfo **res)
{
    typedef int (*real_t)(const char *, const char *, const struct addrinfo *, struct addrinfo **);
    static real_t real;
    if (!(hints && (hints->ai_flags & AI_NUMERICHOST)) && !allowed(node, "getaddrinfo"))
        return EAI_NONAME;
    if (!real)
        real = (real_t)dlsym(RTLD_NEXT, "getaddrinfo");
    return real ? real(node, service, hints, res) : EAI_FAIL;
}

struct hostent *gethostbyname(const char *name)
{
    typedef struct hostent *(*real_t)(const char *);
    static real_t real;
    if (!allowed(name, "gethostbyname")) {
        h_errno = HOST_NOT_FOUND;
        return NULL;
    }
    if (!real)
        real = (real_t)dlsym(RTLD_NEXT, "gethostbyname");
    return real ? real(name) : NULL;
}

struct hostent *gethostbyname2(const char *name, int af)
{
    typedef struct hostent *(*real_t)(const char *, int);
    static real_t real;
    if (!allowed(name, "gethostbyname2")) {
        h_errno = HOST_NOT_FOUND;
        return NULL;
    }
    if (!real)
        real = (real_t)dlsym(RTLD_NEXT, "gethostbyname2");
    return real ? real(name, af) : NULL;
}

int gethostbyname_r(const char *name, struct hostent *ret, char *buf, size_t buflen, struct hostent **result,
                    int *h_errnop)
{
    typedef int (*real_t)(const char *, struct hostent *, char *, size_t, struct hostent **, int *);
    static real_t real;
    if (!allowed(name, "gethostbyname_r")) {
        *result = NULL;
        if (h_errnop)
            *h_errnop = HOST_NOT_FOUND;
        return 0;
    }
    if (!real)
        real = (real_t)dlsym(RTLD_NEXT, "gethostbyname_r");
    return real ? real(name, ret, buf, buflen, result, h_errnop) : ENOENT;
}

int gethostbyname2_r(const char *name, int af, struct hostent *ret, char *buf, size_t buflen,
                     struct hostent **result, int *h_errnop)
{
    typedef int (*real_t)(const char *, int, struct hostent *, char *, size_t, struct hostent **, int *);
    static real_t real;
    if (!allowed(name, "gethostbyname2_r")) {
        *result = NULL;
        if (h_errnop)
            *h_errnop = HOST_NOT_FOUND;
        return 0;
    }
    if (!real)
        real = (real_t)dlsym(RTLD_NEXT, "gethostbyname2_r");
    return real ? real(name, af, ret, buf, buflen, result, h_errnop) : ENOENT;
}
