#pragma once

#include "line/comm_control.h"

#include <QList>

// A serial component in memory: records what the handlers set and send, and delivers bytes
// or events on demand.
class FakeComm : public CommControl
{
    Q_OBJECT

  public:
    using CommControl::CommControl;

    bool setCommPort(int port) override
    {
        if (open || port < 1 || port > 255)
            return false;
        commPort = port;
        return true;
    }
    int CommPort() const override { return commPort; }
    bool setSettings(const QString &s) override
    {
        if (!s.endsWith(",N,8,1") || s.section(',', 0, 0).toInt() <= 0)
            return false;
        settings = s;
        return true;
    }
    QString Settings() const override { return settings; }
    bool PortOpen() const override { return open; }
    bool setPortOpen(bool o) override
    {
        if (o && !openable)
            return false;
        open = o;
        return true;
    }
    int InBufferCount() const override { return int(input.size()); }
    bool setInBufferCount(int) override
    {
        input.clear();
        ++inBufferClears;
        return true;
    }
    int OutBufferCount() const override { return 0; }
    bool setOutBufferCount(int) override { return true; }
    int InputLen() const override { return inputLen; }
    bool setInputLen(int l) override
    {
        inputLen = l;
        return true;
    }
    int InputMode() const override { return inputMode; }
    bool setInputMode(int m) override
    {
        inputMode = m;
        return true;
    }
    int RThreshold() const override { return rThreshold; }
    bool setRThreshold(int t) override
    {
        rThreshold = t;
        thresholdHistory.append(t);
        return true;
    }
    int SThreshold() const override { return sThreshold; }
    bool setSThreshold(int t) override
    {
        sThreshold = t;
        return true;
    }
    bool setOutput(const QByteArray &bytes) override
    {
        if (!open)
            return false;
        sent.append(bytes);
        emit bytesSent(bytes);
        return true;
    }
    QByteArray Input() override
    {
        QByteArray all = input;
        input.clear();
        return all;
    }
    int CommEvent() const override { return event; }

    // Bytes arrive from the line into the receive buffer; no event is raised.
    void arrive(const QByteArray &bytes)
    {
        input += bytes;
        emit bytesReceived(bytes);
    }
    // Bytes arrive from the line; a receive event follows when the threshold is reached.
    void deliver(const QByteArray &bytes)
    {
        arrive(bytes);
        if (rThreshold > 0 && input.size() >= rThreshold)
            raise(EvReceive);
    }
    // An event of any code, with whatever waits in the buffer.
    void raise(int code)
    {
        event = code;
        emit OnComm();
    }

    int commPort = 0;
    QString settings = "9600,N,8,1";
    bool open = false;
    bool openable = true;
    int inputLen = 0;
    int inputMode = 0;
    int rThreshold = 0;
    int sThreshold = 0;
    int event = 0;
    int inBufferClears = 0;
    QByteArray input;
    QList<QByteArray> sent;
    QList<int> thresholdHistory;
};
