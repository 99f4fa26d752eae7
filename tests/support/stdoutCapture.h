// Captures everything written to standard output (C stdio, std::cout and raw writes to file descriptor 1),
// or to standard error together with every Qt message, between construction and finish().
//
//   StdoutCapture capture;
//   printf("orlit: %i\n", 1);
//   EXPECT_EQ(capture.finish(), "orlit: 1\n");
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>
#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

// Redirects one file descriptor into an unlinked temporary file until finish().
class FileDescriptorCapture {
public:
    explicit FileDescriptorCapture(int fd) : _target(fd) {
        flushAll();
        char name[] = "/tmp/orlit-capture-XXXXXX";
        _fd = mkstemp(name);
        if (_fd < 0) {
            ADD_FAILURE() << "cannot create the capture file";
            return;
        }
        unlink(name);
        _saved = dup(_target);
        dup2(_fd, _target);
    }
    ~FileDescriptorCapture() { finish(); }
    FileDescriptorCapture(const FileDescriptorCapture&) = delete;
    FileDescriptorCapture& operator=(const FileDescriptorCapture&) = delete;

    // Restores the descriptor and answers what was written since construction. Later calls answer the same.
    std::string finish() {
        if (_saved >= 0) {
            flushAll();
            dup2(_saved, _target);
            close(_saved);
            _saved = -1;
            lseek(_fd, 0, SEEK_SET);
            char buffer[4096];
            ssize_t n;
            while ((n = read(_fd, buffer, sizeof buffer)) > 0)
                _text.append(buffer, static_cast<size_t>(n));
            close(_fd);
            _fd = -1;
        }
        return _text;
    }

private:
    static void flushAll() {
        std::cout.flush();
        std::cerr.flush();
        std::fflush(stdout);
        std::fflush(stderr);
    }

    int _target;
    int _fd = -1;
    int _saved = -1;
    std::string _text;
};

class StdoutCapture : public FileDescriptorCapture {
public:
    StdoutCapture() : FileDescriptorCapture(STDOUT_FILENO) {}
};

// Standard error, and every Qt message in that time wherever Qt would send it (a Qt built for the system
// journal may log there when standard error is not a terminal).
class StderrCapture {
public:
    StderrCapture() : _capture(STDERR_FILENO) {
        messages().clear();
        _previousHandler = qInstallMessageHandler(&StderrCapture::record);
    }
    ~StderrCapture() { finish(); }
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    // Restores standard error and answers what was written and logged; later calls answer the same.
    std::string finish() {
        if (!_finished) {
            _finished = true;
            qInstallMessageHandler(_previousHandler);
            _text = _capture.finish() + messages();
        }
        return _text;
    }

private:
    static std::string& messages() {
        static std::string logged;
        return logged;
    }
    static void record(QtMsgType, const QMessageLogContext&, const QString& message) {
        messages() += "Qt message: " + message.toStdString() + "\n";
    }

    FileDescriptorCapture _capture;
    QtMessageHandler _previousHandler = nullptr;
    bool _finished = false;
    std::string _text;
};
