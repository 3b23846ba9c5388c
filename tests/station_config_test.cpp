// The station configuration file as the station reads it: every key with the values a bench
// writes, the faults that refuse a file whole, where the file is found, and the order in which
// the command line, the environment and the file decide.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "StationConfig.h"
#include "StationOptions.h"

namespace {

class StationConfigTest : public ::testing::Test {
  protected:
    QString Write(const QString& name, const QByteArray& text) {
        const QString path = dir_.filePath(name);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
        return path;
    }
    // The configuration folders of the user and of the system, both empty to begin with.
    void SetUp() override {
        qputenv("XDG_CONFIG_HOME", dir_.filePath("user").toLocal8Bit());
        qputenv("XDG_CONFIG_DIRS",
                (dir_.filePath("site") + ':' + dir_.filePath("system")).toLocal8Bit());
    }
    void TearDown() override {
        qunsetenv("XDG_CONFIG_HOME");
        qunsetenv("XDG_CONFIG_DIRS");
    }
    QTemporaryDir dir_;
};

TEST_F(StationConfigTest, ReadsEveryKeyAsABenchWritesIt) {
    const QString path = Write("station.conf",
                               "\xEF\xBB\xBF; a bench of line 2\n"
                               "# written by hand, id=BENCH-01 until the move\n"
                               "[station]\n"
                               "# the bench's label: id=BENCH-07, see /etc/benches=list\n"
                               "id = BENCH-07\n"
                               "line=L2\n"
                               "location=\"Hall 3, north wall\"\n"
                               "\n"
                               "[records]\r\n"
                               "folder=~/mv62 records\r\n"
                               "ask_serial=YES\r\n"
                               "ask_operator=0\r\n"
                               "[database]\n"
                               "uri=postgresql://mv62@/line?host=/run/postgresql&port=5433\n");
    QString error;
    const std::optional<mv62rec::StationConfig> config = mv62rec::ReadStationConfig(path, error);
    ASSERT_TRUE(config) << error.toStdString();
    EXPECT_EQ(config->stationId, "BENCH-07");
    EXPECT_EQ(config->line, "L2");
    EXPECT_EQ(config->location, "Hall 3, north wall");
    EXPECT_EQ(config->recordsFolder, QDir::homePath() + "/mv62 records");
    EXPECT_TRUE(config->askSerial);
    EXPECT_FALSE(config->askOperator);
    EXPECT_EQ(config->databaseUri, "postgresql://mv62@/line?host=/run/postgresql&port=5433");

    // An empty file, or one of comments only, sets nothing.
    const std::optional<mv62rec::StationConfig> empty =
        mv62rec::ReadStationConfig(Write("empty.conf", "; nothing yet\n"), error);
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->stationId || empty->recordsFolder || empty->askSerial);
}

TEST_F(StationConfigTest, AFileWithAnyFaultIsRefusedWholeInOneLineNamingTheKey) {
    struct Case {
        QByteArray text;
        QString named;  // what the line names, after the file
    };
    const Case cases[] = {
        {"[station]\nid=BENCH-07\nthis is not a setting\n", "line 3: \"this is not a setting\""},
        {"[station\nid=BENCH-07\n", "line 1: \"[station\""},
        {"[database]\nuri postgresql://mv62:s3cret@dbhost/line\n", "line 2: (not shown"},
        {"[station]\n# C:\\benches\\\nid=BENCH-07\n",
         "line 2: \"# C:\\benches\\\" ends with a backslash"},
        {"id=BENCH-07\n", "id: a key outside any group"},
        {"[General]\nid=BENCH-07\n", "[General]: unknown group"},
        {"[station]\nid=BENCH-07\n[printer]\nname=x\n", "[printer]: unknown group"},
        {"[station]\nname=BENCH-07\n", "[station] name: unknown key"},
        {"[station]\nsub/id=BENCH-07\n", "[station] sub/id: unknown key"},
        {"[station]\nid=A\nline=B\nid=C\n", "[station] id: set twice, on lines 2 and 4"},
        {"[records]\nask_serial=maybe\n", "[records] ask_serial: \"maybe\" is not true or false"},
        {"[records]\nask_operator=\n", "[records] ask_operator: \"\" is not true or false"},
        {"[station]\nid=   \n", "[station] id: \"\" is empty"},
        {"[station]\nline=" + QByteArray(65, 'L') + "\n",
         "[station] line: \"" + QString(65, 'L') + "\" has 65 characters, more than 64"},
        {"[station]\nlocation=Hall\\x1b[2J\n",
         "[station] location: \"Hall\\x1b[2J\" holds a character"},
        {"[station]\nlocation=Hall 3, north wall\n", "[station] location: a comma makes a list"},
        {"[records]\nfolder=@ByteArray(/srv)\n", "[records] folder: is not a text"},
        {"[records]\nfolder=\n", "[records] folder: is empty"},
        {"[records]\nfolder=records\n", "[records] folder: \"records\" is not an absolute path"},
        {"[database]\nuri=mysql://mv62@dbhost/line\n",
         "[database] uri: \"mysql://mv62@dbhost/line\" is not a postgresql:// URI"},
        {"[database]\nuri=postgresql://mv62:s3cret@dbhost/line\n",
         "[database] uri: holds a password; passwords go in ~/.pgpass or PGPASSFILE"},
        {"[database]\nuri=postgres://mv62@dbhost/line?sslmode=require&password=s3cret\n",
         "[database] uri: holds a password"},
        {"[station]\nid=B\xC4\n", "is not UTF-8 text"},
    };
    for (const Case& c : cases) {
        const QString path = Write("bad.conf", c.text);
        QString error;
        const std::optional<mv62rec::StationConfig> config =
            mv62rec::ReadStationConfig(path, error);
        EXPECT_FALSE(config) << c.text.toStdString();
        EXPECT_TRUE(error.startsWith(path + ": ")) << error.toStdString();
        EXPECT_TRUE(error.contains(c.named))
            << error.toStdString() << "\n  wanted: " << c.named.toStdString();
        EXPECT_FALSE(error.contains('\n') || error.contains("s3cret")) << error.toStdString();
    }

    QString error;
    EXPECT_FALSE(mv62rec::ReadStationConfig(dir_.filePath("missing.conf"), error));
    EXPECT_EQ(error, dir_.filePath("missing.conf") + ": does not exist");
    EXPECT_FALSE(mv62rec::ReadStationConfig(dir_.path(), error));
    EXPECT_EQ(error, dir_.path() + ": is a folder, not a file");
    EXPECT_FALSE(mv62rec::ReadStationConfig(Write("huge.conf", QByteArray(65 * 1024, ';')), error));
    EXPECT_TRUE(error.endsWith(": is larger than 64 KiB, too large for a configuration file"));
}

TEST_F(StationConfigTest, TheCommandLineWinsOverTheEnvironmentWhichWinsOverTheFile) {
    // No file anywhere: nothing changes.
    StationOptions plain;
    ASSERT_FALSE(ApplyStationConfig(plain));
    EXPECT_FALSE(plain.recordsFolder || plain.askSerial || plain.askOperator);
    const mv62rec::StationIdentity machine =
        mv62rec::StationIdentity::OfThisMachine("mv62-station", MV62_VERSION);
    const mv62rec::StationIdentity unchanged = StationIdentityOf(plain);
    EXPECT_EQ(unchanged.stationId, machine.host);
    EXPECT_EQ(unchanged.operatorName, machine.operatorName);
    EXPECT_TRUE(unchanged.line.isEmpty() && unchanged.location.isEmpty());

    // The user's file is read, the system's only without it.
    Write("system/mv62-station/station.conf",
          "[station]\nid=SYSTEM\n[records]\nask_operator=true\n");
    StationOptions fromSystem;
    ASSERT_FALSE(ApplyStationConfig(fromSystem));
    EXPECT_EQ(StationIdentityOf(fromSystem).stationId, "SYSTEM");
    EXPECT_TRUE(fromSystem.askOperator);
    Write("user/mv62-station/station.conf",
          "[station]\nline=L2\n[records]\nfolder=/srv/from-file\nask_serial=true\n"
          "ask_operator=true\n");
    StationOptions fromUser;
    ASSERT_FALSE(ApplyStationConfig(fromUser));
    const mv62rec::StationIdentity identity = StationIdentityOf(fromUser);
    EXPECT_EQ(identity.stationId, machine.host);  // the user's file names no id
    EXPECT_EQ(identity.line, "L2");
    EXPECT_EQ(fromUser.recordsFolder, "/srv/from-file");
    EXPECT_TRUE(fromUser.askSerial && fromUser.askOperator);

    // A folder from --records or MV62_RECORDS stays; --operator asks no one.
    StationOptions given;
    given.recordsFolder = "/srv/given";
    given.operatorName = "Ann Smith";
    ASSERT_FALSE(ApplyStationConfig(given));
    EXPECT_EQ(given.recordsFolder, "/srv/given");
    EXPECT_FALSE(given.askOperator);
    EXPECT_EQ(StationIdentityOf(given).operatorName, "Ann Smith");

    // --records alone, as the menu entry starts the station, records into the file's folder.
    StationOptions fromMenu;
    fromMenu.recordsFolder = "/home/someone/.local/share/mv62-station/records";
    fromMenu.recordsFolderUnnamed = true;
    ASSERT_FALSE(ApplyStationConfig(fromMenu));
    EXPECT_EQ(fromMenu.recordsFolder, "/srv/from-file");

    // --config names another file; a wrong one is refused and nothing of it is applied.
    StationOptions other;
    other.configFile = Write("bench.conf", "[records]\nfolder=/srv/bench\nask_serial=perhaps\n");
    const std::optional<QString> error = ApplyStationConfig(other);
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, "mv62-station: " + *other.configFile +
                          ": [records] ask_serial: \"perhaps\" is not true or false");
    EXPECT_FALSE(other.recordsFolder || other.askSerial);
}

}  // namespace
