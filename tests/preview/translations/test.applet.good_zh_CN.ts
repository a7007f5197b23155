<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>main</name>
    <message>
        <source>Hello dock</source>
        <translation>你好，任务栏</translation>
    </message>
</context>
</TS>
