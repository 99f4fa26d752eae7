// The Qt 5 / Qt 6 names of VQtCompat do the same with either Qt (against a server on 127.0.0.1): the
// redirect policy and the decompression bound.
#include "orlit/platform/vQtCompat.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <memory>

#include "support/eventLoop.h"
#include "support/httpFixtureServer.h"

namespace {

// One GET on the loop of this thread; the reply is kept until it has finished.
struct Fetch {
    QNetworkAccessManager manager;
    // Declared after the manager so that it is destroyed first. The manager is the reply's QObject
    // parent and would otherwise delete it before this pointer does so again.
    std::unique_ptr<QNetworkReply> reply;
    int errorSignals = 0;
    QNetworkReply::NetworkError signalled = QNetworkReply::NoError;

    void get(const QNetworkRequest& request) {
        reply.reset(manager.get(request));
        QObject::connect(reply.get(), &QNetworkReply::errorOccurred,
                         [this](QNetworkReply::NetworkError code) {
                             ++errorSignals;
                             signalled = code;
                         });
        runEventLoopUntil([this] { return reply->isFinished(); }, 10000);
        ASSERT_TRUE(reply->isFinished());
    }
};

QNetworkRequest requestFor(const HttpFixtureServer& server, const std::string& path) {
    return QNetworkRequest(QUrl(QString::fromStdString(server.baseAddress() + path)));
}

TEST(VQtCompatNetwork, ErrorSignalAndNoRedirects) {
    HttpFixtureServer server;
    server.setResponse("/moved", FixtureResponse::redirect("/target"));
    server.setResponse("/target", FixtureResponse::answer("here\n"));
    {
        Fetch fetch;
        fetch.get(requestFor(server, "/missing"));
        EXPECT_EQ(fetch.errorSignals, 1);
        EXPECT_EQ(fetch.signalled, QNetworkReply::ContentNotFoundError);
    }
    {
        Fetch fetch;
        QNetworkRequest request = requestFor(server, "/moved");
        VQtCompat::setNoRedirects(request);
        fetch.get(request);
        EXPECT_EQ(fetch.reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 302);
        EXPECT_EQ(fetch.reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl(),
                  QUrl("/target"));
    }
    EXPECT_EQ(server.requests().size(), 2u);  // missing, moved
}

TEST(VQtCompatNetwork, DecompressionBoundRefusesABombWhereQtHasOne) {
    // 256 KiB of spaces in deflate (zlib) encoding: about a thousand times smaller than it inflates.
    const QByteArray plain(256 * 1024, ' ');
    FixtureResponse bomb = FixtureResponse::answer(qCompress(plain, 9).mid(4).toStdString());
    bomb.headers.push_back({"Content-Encoding", "deflate"});
    HttpFixtureServer server;
    server.setResponse("/bomb", bomb);
    {
        Fetch fetch;
        fetch.get(requestFor(server, "/bomb"));  // Qt's own threshold (10 MiB on Qt 6) is not reached
        EXPECT_EQ(fetch.reply->error(), QNetworkReply::NoError);
        EXPECT_EQ(fetch.reply->readAll(), plain);
    }
    Fetch fetch;
    QNetworkRequest request = requestFor(server, "/bomb");
    const bool bounded = VQtCompat::boundDecompression(request, 64 * 1024);
    EXPECT_EQ(bounded, QT_VERSION_MAJOR >= 6);
    fetch.get(request);
    if (bounded) {
        EXPECT_NE(fetch.reply->error(), QNetworkReply::NoError);
        EXPECT_EQ(fetch.errorSignals, 1);
    } else {
        EXPECT_EQ(fetch.reply->readAll(), plain);
    }
}

}  // namespace
