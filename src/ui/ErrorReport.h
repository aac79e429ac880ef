#pragma once

#include <QString>

#include <exception>

class QWidget;

// How an error that ends a command reaches the user: one box with its number and message.
class ErrorReport
{
public:
    static QString text(const std::exception_ptr &error);
    // What the database itself said, for the box's details; empty for the program's own errors.
    static QString details(const std::exception_ptr &error);
    static void show(QWidget *parent, const std::exception_ptr &error);
};
