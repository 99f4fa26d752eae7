// Captures everything written to standard output (C stdio, std::cout and raw writes to file descriptor 1)
// between construction and finish().
//
//   StdoutCapture capture;
//   printf("orlit: %i\n", 1);
//   EXPECT_EQ(capture.finish(), "orlit: 1\n");
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

class StdoutCapture {
public:
    StdoutCapture() {
        std::cout.flush();
        std::fflush(stdout);
        char name[] = "/tmp/orlit-stdout-XXXXXX";
        _fd = mkstemp(name);
        if (_fd < 0) {
            ADD_FAILURE() << "cannot create the capture file";
            return;
        }
        unlink(name);
        _saved = dup(STDOUT_FILENO);
        dup2(_fd, STDOUT_FILENO);
    }
    ~StdoutCapture() { finish(); }
    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;

    // Restores standard output and answers what was written since construction. Later calls answer the same.
    std::string finish() {
        if (_saved >= 0) {
            std::cout.flush();
            std::fflush(stdout);
            dup2(_saved, STDOUT_FILENO);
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
    int _fd = -1;
    int _saved = -1;
    std::string _text;
};
